#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "CleanerCore/Log.h"
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include "SafetyKit/RemovalGate.h"
#include "SafetyKit/SafeFileSystem.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::exists;
using test::makeDirs;
using test::writeFile;
using K = GateRefusal::Kind;

const std::string denied = "macOS did not allow it (Full Disk Access or administrator rights may be needed).";

// A system root of its own with a home at <root>/Users/ann; the items live in the home's caches.
struct Fixture {
    test::TempDir t{"kiv-gate"};
    std::string root = t.path();
    std::string home = root + "/Users/ann";
    std::string caches = home + "/Library/Caches";
    std::shared_ptr<OwnTrashMoves> moves = std::make_shared<OwnTrashMoves>();

    Fixture() { makeDirs(caches); }
    ProtectedPaths protectedPaths() const { return ProtectedPaths(Locations(home, root, ::getuid()), {}, {}); }
    RemovalGate gate(bool dryRun = false, std::shared_ptr<platform::Trash> trash = nullptr) const {
        return RemovalGate(protectedPaths(), dryRun, moves, std::move(trash));
    }
    std::string at(const std::string& rel) const { return caches + "/" + rel; }
};

FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return {static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) / 1e9};
}

TEST(RemovalGate, IsNormalized) {
    for (const char* p : {"/", "/a", "/a/b c/d", "a", "a/b", "", "x/y"}) EXPECT_TRUE(RemovalGate::isNormalized(p)) << p;
    for (const char* p : {"/a//b", "/a/./b", "/a/../b", "/a/b/", "/..", "/.", "//", "a//b"})
        EXPECT_FALSE(RemovalGate::isNormalized(p)) << p;
    EXPECT_FALSE(RemovalGate::isNormalized(std::string("/a/b\0c", 6)));
}

// Each row may break several rules; the first in the gate's order must win, with its exact text.
TEST(RemovalGate, RefusalsInTheirOrderWithTheirTexts) {
    Fixture f;
    writeFile(f.at("file"), "x");
    makeDirs(f.at("folder"));
    makeDirs(f.root + "/elsewhere/folder");
    ASSERT_EQ(::symlink((f.root + "/elsewhere").c_str(), f.at("linked").c_str()), 0);
    ASSERT_EQ(::symlink(f.at("file").c_str(), f.at("filelink").c_str()), 0);
    FileIdentity wrong{1, 2, std::nullopt};
    FileIdentity fileID = identityOf(f.at("file"));
    const std::string apple = f.caches + "/com.apple.Safari";
    makeDirs(apple);

    struct Case {
        std::string what;
        RemovalRequest request;
        std::optional<GateRefusal> refusal;
        std::string text;
    } cases[] = {
        {"relative path, relative anchor", {"a/b", "Users/ann", RemovalMethod::delete_}, GateRefusal::of(K::notAbsolute), "The path is not valid."},
        {"relative anchor", {f.at("file"), "Users/ann", RemovalMethod::delete_}, GateRefusal::of(K::notAbsolute), "The path is not valid."},
        {"doubled slash, outside", {"/a//b", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"dot", {f.caches + "/./file", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"dot dot", {f.caches + "/x/../file", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"trailing slash", {f.at("file") + "/", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"NUL", {f.caches + std::string("/fi\0le", 6), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"anchor not normalized", {f.at("file"), f.caches + "/", RemovalMethod::delete_}, GateRefusal::of(K::notNormalized), "The path is not valid."},
        {"the anchor itself", {f.caches, f.caches, RemovalMethod::delete_}, GateRefusal::of(K::outsideAnchor), "It is outside the folder this check may clean."},
        {"sibling prefix", {f.caches + "X/file", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::outsideAnchor), "It is outside the folder this check may clean."},
        {"outside and shallow", {f.root + "/Users", f.caches, RemovalMethod::delete_}, GateRefusal::of(K::outsideAnchor), "It is outside the folder this check may clean."},
        {"shallow and protected", {f.home, "/", RemovalMethod::delete_}, GateRefusal::of(K::tooShallow), "It is a top-level folder."},
        {"top-level app deleted", {f.root + "/Applications/Foo.app", f.root, RemovalMethod::delete_}, GateRefusal::of(K::tooShallow), "It is a top-level folder."},
        {"protected and a link", {apple, f.caches, RemovalMethod::delete_}, GateRefusal::protectedBy(std::string(ProtectedPaths::appleText)), std::string(ProtectedPaths::appleText)},
        {"link above", {f.at("linked/folder"), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::linkInPath), "A folder on its path changed into a link since the scan."},
        {"file above", {f.at("file/inner"), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::linkInPath), "A folder on its path changed into a link since the scan."},
        {"link above, missing below", {f.at("linked/none/x"), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::linkInPath), "A folder on its path changed into a link since the scan."},
        {"parent missing", {f.at("none/x"), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::missing), "It is already gone."},
        {"missing", {f.at("none"), f.caches, RemovalMethod::delete_}, GateRefusal::of(K::missing), "It is already gone."},
        {"link with a wrong identity", {f.at("linked"), f.caches, RemovalMethod::delete_, wrong}, GateRefusal::of(K::isLink), "It is a link to somewhere else."},
        {"link to a file, trash", {f.at("filelink"), f.caches, RemovalMethod::trash}, GateRefusal::of(K::isLink), "It is a link to somewhere else."},
        {"link, contents", {f.at("linked"), f.caches, RemovalMethod::deleteContents}, GateRefusal::of(K::isLink), "It is a link to somewhere else."},
        {"changed and not a folder", {f.at("file"), f.caches, RemovalMethod::deleteContents, wrong}, GateRefusal::of(K::changedSinceScan), "It changed since the scan."},
        {"not a folder", {f.at("file"), f.caches, RemovalMethod::deleteContents, fileID}, GateRefusal::of(K::notAFolder), "It is not a folder."},
    };
    auto gate = f.gate(/*dryRun=*/true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = gate.remove(c.request);
        ASSERT_NE(result.asRefused(), nullptr);
        EXPECT_EQ(result.asRefused()->refusal, *c.refusal);
        EXPECT_EQ(result.outcome(), ItemOutcome::skipped(c.text));
        // checkShape alone gives the text refusals and nothing for those that need the disk.
        auto shape = gate.checkShape(c.request);
        bool textual = c.refusal->kind <= K::tooShallow;
        EXPECT_EQ(shape.has_value(), textual);
        if (textual) {
            EXPECT_EQ(*shape, *c.refusal);
        }
    }
    EXPECT_TRUE(exists(f.at("file")));
    EXPECT_TRUE(exists(f.root + "/elsewhere/folder"));
    // The anchor "/" is accepted; depth then decides.
    EXPECT_EQ(gate.checkShape({f.at("file"), "/", RemovalMethod::delete_}), std::nullopt);
    // A top-level app may go to the Trash.
    EXPECT_EQ(gate.checkShape({f.root + "/Applications/Foo.app", f.root + "/Applications", RemovalMethod::trash}), std::nullopt);
}

TEST(RemovalGate, IdentityRecordedAtScanTime) {
    Fixture f;
    writeFile(f.at("file"), "x");
    FileIdentity id = identityOf(f.at("file"));
    auto gate = f.gate(true);
    auto check = [&](FileIdentity identity, bool strict) {
        return gate.remove({f.at("file"), f.caches, RemovalMethod::delete_, identity, strict, 7});
    };
    auto passed = GateResult::wouldRemove(7);
    auto changed = GateResult::refused(K::changedSinceScan);
    auto shifted = [&](double by) {
        FileIdentity i = id;
        *i.changeTime += by;
        return i;
    };
    EXPECT_EQ(check(id, true), passed);
    EXPECT_EQ(check(shifted(0.0005), true), passed);
    EXPECT_EQ(check(shifted(-0.0005), true), passed);
    EXPECT_EQ(check(shifted(0.002), true), changed);
    EXPECT_EQ(check(shifted(-0.002), true), changed);
    EXPECT_EQ(check(shifted(5), false), passed);  // change time counts only when strict
    FileIdentity noTime{id.device, id.inode, std::nullopt};
    EXPECT_EQ(check(noTime, true), passed);
    EXPECT_EQ(check({id.device, id.inode + 1, id.changeTime}, false), changed);
    EXPECT_EQ(check({id.device + 1, id.inode, id.changeTime}, false), changed);
    // All 64 bits of the device count: a value equal only in its low 32 bits is another device.
    EXPECT_EQ(check({id.device ^ (std::int64_t{1} << 40), id.inode, id.changeTime}, false), changed);
    EXPECT_EQ(gate.remove({f.at("file"), f.caches, RemovalMethod::delete_, std::nullopt, true, 7}), passed);

    // A file swapped for another under the same name is refused for real, and stays.
    writeFile(f.at("other"), "y");
    ::rename(f.at("other").c_str(), f.at("file").c_str());
    auto real = f.gate(false);
    EXPECT_EQ(real.remove({f.at("file"), f.caches, RemovalMethod::delete_, id, false, 7}), changed);
    EXPECT_TRUE(exists(f.at("file")));
}

TEST(RemovalGate, DryRunChangesNothing) {
    Fixture f;
    writeFile(f.at("tree/a"), "a");
    writeFile(f.at("file"), "x");
    auto gate = f.gate(true);
    EXPECT_EQ(gate.remove({f.at("tree"), f.caches, RemovalMethod::delete_, std::nullopt, false, 10}), GateResult::wouldRemove(10));
    EXPECT_EQ(gate.remove({f.at("tree"), f.caches, RemovalMethod::deleteContents, std::nullopt, false, 10}), GateResult::wouldRemove(10));
    EXPECT_EQ(gate.remove({f.at("file"), f.caches, RemovalMethod::trash, std::nullopt, false, 3}), GateResult::wouldRemove(3));
    EXPECT_EQ(gate.remove({f.at("gone"), f.caches, RemovalMethod::delete_, std::nullopt, false, 3}), GateResult::refused(K::missing));
    EXPECT_EQ(GateResult::wouldRemove(10).outcome(), ItemOutcome::removed(10));
    EXPECT_TRUE(exists(f.at("tree/a")));
    EXPECT_TRUE(exists(f.at("file")));
    EXPECT_FALSE(exists(f.home + "/.Trash"));
}

TEST(RemovalGate, ReportsWhatReallyWent) {
    Fixture f;
    auto gate = f.gate();
    std::string block(8192, 'b');
    // Everything went: the size the user was shown, or the freed size when none was known.
    writeFile(f.at("shown/a"), block);
    EXPECT_EQ(gate.remove({f.at("shown"), f.caches, RemovalMethod::delete_, std::nullopt, false, 123}), GateResult::removed(123));
    writeFile(f.at("unknown/a"), block);
    auto unknown = gate.remove({f.at("unknown"), f.caches, RemovalMethod::delete_, std::nullopt, false, 0});
    ASSERT_NE(unknown.asRemoved(), nullptr);
    EXPECT_GE(unknown.asRemoved()->bytes, 8192);
    EXPECT_FALSE(exists(f.at("unknown")));

    // Contents only: the folder stays.
    writeFile(f.at("box/a"), block);
    writeFile(f.at("box/sub/b"), block);
    EXPECT_EQ(gate.remove({f.at("box"), f.caches, RemovalMethod::deleteContents, std::nullopt, false, 5}), GateResult::removed(5));
    EXPECT_TRUE(exists(f.at("box")));
    EXPECT_EQ(SafeFileSystem::names(SafeFileSystem::openFolder(f.at("box")).fd.get()).size(), 0u);

    // Part of it stays (an immutable file refuses even root): never more than was freed, and a log line.
    writeFile(f.at("part/loose"), block);
    writeFile(f.at("part/stuck"), "s");
    if (test::shell("chattr +i " + test::quote(f.at("part/stuck")) + " 2>/dev/null").status != 0)
        GTEST_SKIP() << "chattr +i is not possible on this file system";
    struct stat loose {};
    ::stat(f.at("part/loose").c_str(), &loose);
    ScopedLogCapture log;
    auto part = gate.remove({f.at("part"), f.caches, RemovalMethod::delete_, std::nullopt, false, 1'000'000});
    EXPECT_EQ(part, GateResult::removed(loose.st_blocks * 512));
    ASSERT_EQ(log.sink().lines().size(), 1u);
    EXPECT_EQ(log.sink().lines()[0], "[clean] Partly removed (2 left): <private>");
    // Nothing went at all: the cause, not the consequence.
    auto stuck = gate.remove({f.at("part/stuck"), f.caches, RemovalMethod::delete_, std::nullopt, false, 1});
    EXPECT_EQ(stuck, GateResult::failed(denied));
    test::shell("chattr -i " + test::quote(f.at("part/stuck")));
}

TEST(RemovalGate, PermissionFailuresAsAnOrdinaryUser) {
    Fixture f;
    ::chmod(f.t.path().c_str(), 0755);
    writeFile(f.at("theirs/a"), "a");
    writeFile(f.at("theirs/b"), "b");
    // The whole home belongs to the ordinary user, except the folder that holds their files.
    test::shell("chown -R 65534:65534 " + test::quote(f.root + "/Users"));
    test::chownPath(f.at("theirs"), 0);
    int code = test::asOrdinaryUser([&] {
        RemovalGate gate(f.protectedPaths(), false, nullptr, std::make_shared<platform::FakeTrash>());
        auto r = gate.remove({f.at("theirs"), f.caches, RemovalMethod::delete_, std::nullopt, false, 10});
        if (r != GateResult::failed(denied)) return 1;
        r = gate.remove({f.at("theirs"), f.caches, RemovalMethod::deleteContents, std::nullopt, false, 10});
        if (r != GateResult::failed(denied)) return 2;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(exists(f.at("theirs/a")));
}

TEST(RemovalGate, AStoppedRemovalIsReportedHonestly) {
    Fixture f;
    auto gate = f.gate();
    writeFile(f.at("tree/a"), "a");
    CancellationFlag stopped;
    stopped.cancel();
    auto before = gate.remove({f.at("tree"), f.caches, RemovalMethod::delete_, std::nullopt, false, 1'000'000}, &stopped);
    EXPECT_EQ(before, GateResult::refused(K::stopped));
    EXPECT_EQ(before.outcome(), ItemOutcome::skipped("Stopped before it was removed."));
    EXPECT_TRUE(exists(f.at("tree/a")));

    // Stopped part-way: the bytes of what went, not the size expected. A watcher sets the flag as
    // soon as the first entry has gone; a heavily loaded machine may still let the removal finish
    // first, so it gets a few tries.
    const int files = 10000;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string big = f.at("big" + std::to_string(attempt));
        makeDirs(big);
        {
            auto folder = SafeFileSystem::openFolder(big);
            for (int i = 0; i < files; ++i) {
                int fd = ::openat(folder.fd.get(), ("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_EQ(::write(fd, "x", 1), 1);
                ::close(fd);
            }
        }
        struct stat one {};
        ::stat((big + "/f0").c_str(), &one);
        auto listing = SafeFileSystem::names(SafeFileSystem::openFolder(big).fd.get());
        std::string firstToGo = big + "/" + listing.front();
        CancellationFlag flag;
        std::atomic<bool> watching{false};
        std::thread watcher([&] {
            watching = true;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (exists(firstToGo) && std::chrono::steady_clock::now() < until) {
            }
            flag.cancel();
        });
        while (!watching) std::this_thread::yield();
        auto r = gate.remove({big, f.caches, RemovalMethod::delete_, std::nullopt, false, 1'000'000'000}, &flag);
        watcher.join();
        if (!exists(big)) continue;  // finished before the flag was set
        int left = static_cast<int>(SafeFileSystem::names(SafeFileSystem::openFolder(big).fd.get()).size());
        ASSERT_NE(r.asRemoved(), nullptr);
        EXPECT_EQ(r.asRemoved()->bytes, static_cast<std::int64_t>(files - left) * one.st_blocks * 512);
        EXPECT_LT(r.asRemoved()->bytes, 1'000'000'000);
        return;
    }
    GTEST_SKIP() << "the removal always finished before the flag was set";
}

TEST(RemovalGate, MovesToTheTrashRelativeToTheOpenParent) {
    Fixture f;
    auto gate = f.gate();
    makeDirs(f.home + "/.Trash");
    writeFile(f.home + "/.Trash/Foo.app", "older");
    writeFile(f.at("Foo.app/Contents/x"), "new");
    auto r = gate.remove({f.at("Foo.app"), f.caches, RemovalMethod::trash, std::nullopt, false, -5});
    ASSERT_NE(r.asRemoved(), nullptr);
    EXPECT_EQ(r.asRemoved()->bytes, 0);  // never negative
    ASSERT_TRUE(r.asRemoved()->trashedTo.has_value());
    std::string to = *r.asRemoved()->trashedTo;
    EXPECT_NE(to, f.home + "/.Trash/Foo.app");
    EXPECT_TRUE(std::regex_match(to, std::regex(".*/\\.Trash/Foo [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.app"))) << to;
    EXPECT_EQ(test::readFile(to + "/Contents/x"), "new");
    EXPECT_EQ(test::readFile(f.home + "/.Trash/Foo.app"), "older");
    EXPECT_TRUE(f.moves->contains(lastPathComponent(to), now()));

    // A refused move: noted all the same, and reported with its text.
    auto refusing = std::make_shared<platform::FakeTrash>();
    refusing->setFailure(EACCES);
    writeFile(f.at("Bar.app"), "b");
    auto failed = f.gate(false, refusing).remove({f.at("Bar.app"), f.caches, RemovalMethod::trash, std::nullopt, false, 9});
    EXPECT_EQ(failed, GateResult::failed(denied));
    EXPECT_TRUE(f.moves->contains("Bar.app", now()));
    EXPECT_TRUE(exists(f.at("Bar.app")));
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST(RemovalGate, AMountPointIsNeverEmptiedByADeletion) {
    Fixture f;
    test::makeDirs(f.at("mounted"));
    int code = test::withMount(f.at("mounted"), [&] {
        writeFile(f.at("mounted/precious"), "p");
        auto r = f.gate().remove({f.at("mounted"), f.caches, RemovalMethod::delete_});
        if (r != GateResult::failed("It is in use.")) return 1;
        return test::readFile(f.at("mounted/precious")) == "p" ? 0 : 2;
    });
    if (code == 97) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kiv
