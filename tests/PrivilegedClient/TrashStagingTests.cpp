#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <system_error>

#include "PrivilegedClient/TrashStaging.h"
#include "PrivilegedProtocol/TrashStagingLayout.h"
#include "SafetyKit/SafeFileSystem.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::exists;
using test::makeDirs;
using test::writeFile;

using test::modeOf;

// A Trash that records what it is asked to take, takes it into a folder of its own, and refuses
// whatever `refuses` says.
struct RecordingTrash {
    // Must exist before the first move, because rename creates no parent folders; the Fixture
    // constructor makes it.
    std::string folder;
    std::function<bool(const std::string&)> refuses = [](const std::string&) { return false; };
    // Holds refused paths too, since a path is noted before `refuses` is consulted.
    std::vector<std::string> asked;

    // The callback captures `this`, so the RecordingTrash must stay alive and in place while the
    // mover is used. `refuses` is read at each call, so changing it also affects a mover made
    // earlier.
    TrashStaging::MoveToTrash mover() {
        return [this](const std::string& path) {
            asked.push_back(path);
            if (refuses(path)) return false;
            std::string to = folder + "/" + lastPathComponent(path);
            return ::rename(path.c_str(), to.c_str()) == 0;
        };
    }
};

// Members are initialised in declaration order: `home`, `staging` and `trash` all build on `t`, so
// it has to come first. The Trash lies outside the home but in the same temporary folder, where a
// plain rename can reach it.
struct Fixture {
    test::TempDir t{"kiv-staging"};
    std::string home = t / "home";
    std::string staging = TrashStaging::folder(home);
    RecordingTrash trash{t / "trash"};

    Fixture() {
        makeDirs(staging);
        makeDirs(trash.folder);
    }
    // Stages `item` under `holder` as the root tool would; returns the stagedName.
    std::string stage(const std::string& holder, const std::string& item, const std::string& contents = "x") {
        // The item is a folder with one file in it, so finding `inner` at the destination shows
        // that the whole tree moved.
        writeFile(staging + "/" + holder + "/" + item + "/inner", contents);
        return TrashStagingLayout::stagedName(holder, item);
    }
};

TEST(TrashStagingLayout, FolderNamesAndStagedNames) {
    EXPECT_EQ(TrashStaging::folder("/Users/ann"), "/Users/ann/Library/Application Support/Kiv Tidewell/Moving to Trash");
    EXPECT_EQ(TrashStagingLayout::splitStagedName("H/Notes.bundle"), std::make_pair(std::string("H"), std::string("Notes.bundle")));
    // A staged name is exactly two non-empty parts with one slash between them, and neither part
    // may be "." or "..". So "H/a/b" fails for its second slash and "../a" because it would lead
    // out of the staging folder.
    for (const char* bad : {"H", "H/a/b", "/a", "a/", "//", "H//a", "./a", "../a", "H/.", "H/..", ""})
        EXPECT_EQ(TrashStagingLayout::splitStagedName(bad), std::nullopt) << bad;
    // Two calls must differ, or two items could share a holding folder. The checks fit the text
    // form of a random UUID: 36 characters, with the version digit 4 after eight digits, a hyphen,
    // four digits and another hyphen, which is index 14.
    std::string a = TrashStagingLayout::newHoldingFolderName(), b = TrashStagingLayout::newHoldingFolderName();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
}

TEST(TrashStaging, IsNeededOnlyForMovesToTheTrash) {
    using Op = PrivilegedOperation;
    auto request = [](std::vector<Op> ops) { return PrivilegedRequest(501, std::move(ops)); };
    EXPECT_FALSE(TrashStaging::isNeeded(request({Op::RunTask{MaintenanceTask::flushDNS}})));
    // Both of these removal methods delete in place, so nothing has to be handed on to the Trash.
    EXPECT_FALSE(TrashStaging::isNeeded(request({Op::Remove{"/a/b/c", 1, 2, RemovalMethod::delete_},
                                                 Op::Remove{"/a/b/d", 1, 3, RemovalMethod::deleteContents}})));
    // Disabling a launch item needs no staging, while removing the same one does.
    EXPECT_FALSE(TrashStaging::isNeeded(request({Op::LaunchItem{"l", "/L/x.plist", LaunchItemAction::disable}})));
    EXPECT_TRUE(TrashStaging::isNeeded(request({Op::LaunchItem{"l", "/L/x.plist", LaunchItemAction::remove}})));
    // One move to the Trash is enough, wherever it stands among the operations.
    EXPECT_TRUE(TrashStaging::isNeeded(request({Op::RunTask{MaintenanceTask::flushDNS},
                                                Op::Remove{"/a/b/c", 1, 2, RemovalMethod::trash}})));
    EXPECT_FALSE(TrashStaging::isNeeded(request({})));
}

TEST(TrashStaging, PrepareMakesTheMissingFoldersPrivate) {
    test::TempDir t;
    std::string home = t / "home";
    makeDirs(home + "/Library", 0755);
    // The umask is pinned because it shapes the mode of new folders, and put back because it
    // belongs to the whole process. Under 022 a folder made with default permissions would come
    // out as 0755, so 0700 has to come from prepare itself.
    mode_t old = ::umask(022);
    TrashStaging::prepare(home);
    ::umask(old);
    EXPECT_EQ(modeOf(home + "/Library"), 0755u);  // existing: unchanged
    EXPECT_EQ(modeOf(home + "/Library/Application Support"), 0700u);
    EXPECT_EQ(modeOf(home + "/Library/Application Support/Kiv Tidewell"), 0700u);
    EXPECT_EQ(modeOf(TrashStaging::folder(home)), 0700u);
    ::chmod(TrashStaging::folder(home).c_str(), 0750);
    // A second run leaves a folder that is already there alone, even when its mode is not 0700.
    TrashStaging::prepare(home);
    EXPECT_EQ(modeOf(TrashStaging::folder(home)), 0750u);
    // Only the folders below the home are made; a missing home is an error.
    EXPECT_THROW(TrashStaging::prepare(t / "nobody-home"), std::system_error);
    // A link on the way is not followed.
    makeDirs(t / "other/Library");
    // The link's target is a real folder, so following it would succeed and leave a new folder in
    // `other`. The last check shows that nothing was made there.
    makeDirs(t / "linked");
    ASSERT_EQ(::symlink((t / "other/Library").c_str(), (t / "linked/Library").c_str()), 0);
    EXPECT_THROW(TrashStaging::prepare(t / "linked"), std::system_error);
    EXPECT_FALSE(exists(t / "other/Library/Application Support"));
}

TEST(TrashStaging, FinishMovesStagedItemsOnAndKeepsTheirResults) {
    Fixture f;
    std::string staged = f.stage("H1", "Report.pdf");
    PrivilegedResponse answer({
        PrivilegedResult(0, true, 100, "", staged),
        PrivilegedResult(1, false, 0, "Refused by the tool."),
        PrivilegedResult(2, true, 7, ""),
    });
    // Only result 0 carries a staged name, so only it reaches the mover. The refused result and
    // the one without a staged name pass through as they are, and the successful move changes
    // nothing in result 0 either.
    auto out = TrashStaging::finish(answer, f.home, f.trash.mover());
    EXPECT_EQ(out, answer);
    EXPECT_TRUE(exists(f.trash.folder + "/Report.pdf/inner"));
    // Once its item has gone, the empty holding folder is removed as well.
    EXPECT_FALSE(exists(f.staging + "/H1"));
    EXPECT_EQ(f.trash.asked, (std::vector<std::string>{f.staging + "/H1/Report.pdf"}));
}

TEST(TrashStaging, MalformedStagedNamesTouchNothing) {
    Fixture f;
    // This item really exists, so a name such as "H//a" or "H/a/" would reach it if it were simply
    // joined to the staging path.
    f.stage("H", "a");
    writeFile(f.t / "home/victim", "v");
    const char* names[] = {"H", "H/a/b", "/H/a", "H/a/", "H//a", "./a", "../victim", "H/.", "H/..", ""};
    std::vector<PrivilegedResult> results;
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) results.emplace_back(i, true, 1, "", names[i]);
    auto out = TrashStaging::finish(PrivilegedResponse(results), f.home, f.trash.mover());
    ASSERT_EQ(out.results.size(), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The tool reported success for each of these, but a name that cannot be read turns the
        // result into a failure. The bytes and the name itself are kept.
        EXPECT_FALSE(out.results[i].ok);
        EXPECT_EQ(out.results[i].message, "The administrator task gave an answer Kiv Tidewell could not read.");
        EXPECT_EQ(out.results[i].stagedName, results[i].stagedName);
        EXPECT_EQ(out.results[i].bytes, 1);
    }
    EXPECT_TRUE(f.trash.asked.empty());
    EXPECT_TRUE(exists(f.staging + "/H/a/inner"));
    EXPECT_TRUE(exists(f.t / "home/victim"));
}

TEST(TrashStaging, ARefusedItemGoesInItsRenamedHoldingFolder) {
    // The length check comes first because `size() - 7` would wrap around for a shorter path.
    Fixture f;
    // The Trash refuses the item itself, but takes a folder.
    f.trash.refuses = [](const std::string& p) { return p.size() > 7 && p.substr(p.size() - 7) == ".bundle"; };
    std::string first = f.stage("H1", "Notes.bundle", "1");
    std::string second = f.stage("H2", "Notes.bundle", "2");
    makeDirs(f.trash.folder + "/keep");
    auto out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(0, true, 5, "", first)}), f.home, f.trash.mover());
    EXPECT_TRUE(out.results[0].ok);
    // The item was refused, so H1 was renamed to "Notes", the item's name without its extension,
    // and that folder was moved with the item still inside.
    EXPECT_EQ(test::readFile(f.trash.folder + "/Notes/Notes.bundle/inner"), "1");
    // "Notes" is taken in the staging folder: the next holding folder becomes "Notes 2".
    makeDirs(f.staging + "/Notes");
    out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(0, true, 5, "", second)}), f.home, f.trash.mover());
    EXPECT_TRUE(out.results[0].ok);
    EXPECT_EQ(test::readFile(f.trash.folder + "/Notes 2/Notes.bundle/inner"), "2");
}

TEST(TrashStaging, AnItemTheTrashRefusesIsReportedWhereItLies) {
    Fixture f;
    // Refuses the item and then its renamed holding folder too, so finish has nothing left to try.
    f.trash.refuses = [](const std::string&) { return true; };
    std::string staged = f.stage("H1", "Notes.bundle");
    auto out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(3, true, 9, "", staged)}), f.home, f.trash.mover());
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_FALSE(out.results[0].ok);
    EXPECT_EQ(out.results[0].bytes, 9);
    // The staged name still says H1, although the folder is now called Notes; only the message
    // gives the present path.
    EXPECT_EQ(out.results[0].stagedName, staged);
    std::string now = f.staging + "/Notes/Notes.bundle";
    EXPECT_EQ(out.results[0].message, "It was moved to " + now + ", but not on to the Trash. Move it to the Trash yourself.");
    EXPECT_TRUE(exists(now + "/inner"));

    // No free name: Notes and Notes 2 to Notes 50 all taken; the item stays in its holding folder.
    makeDirs(f.staging + "/Notes");
    // Together with Notes itself this blocks fifty names, so the search for a free one gives up.
    for (int n = 2; n <= 50; ++n) makeDirs(f.staging + "/Notes " + std::to_string(n));
    std::string again = f.stage("H2", "Notes.bundle");
    out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(0, true, 1, "", again)}), f.home, f.trash.mover());
    EXPECT_EQ(out.results[0].message,
              "It was moved to " + f.staging + "/H2/Notes.bundle, but not on to the Trash. Move it to the Trash yourself.");
    EXPECT_TRUE(exists(f.staging + "/H2/Notes.bundle/inner"));
}

TEST(TrashStaging, SweepPicksUpLeftoversAndLeavesStrayFiles) {
    Fixture f;
    f.stage("H1", "old.log");
    f.stage("H2", "Big.app");
    makeDirs(f.staging + "/Empty");
    writeFile(f.staging + "/stray.txt", "s");
    // Sweep gets no answer to work from and goes by the folders alone. A holding folder with
    // nothing in it is removed, and a file lying directly in the staging folder is left.
    TrashStaging::sweep(f.home, f.trash.mover());
    EXPECT_TRUE(exists(f.trash.folder + "/old.log/inner"));
    EXPECT_TRUE(exists(f.trash.folder + "/Big.app/inner"));
    EXPECT_FALSE(exists(f.staging + "/H1"));
    EXPECT_FALSE(exists(f.staging + "/H2"));
    EXPECT_FALSE(exists(f.staging + "/Empty"));
    EXPECT_EQ(test::readFile(f.staging + "/stray.txt"), "s");

    // What the Trash refuses stays for the next sweep, its holding folder renamed after it.
    f.trash.refuses = [](const std::string&) { return true; };
    f.stage("H3", "kept.db");
    TrashStaging::sweep(f.home, f.trash.mover());
    EXPECT_TRUE(exists(f.staging + "/kept/kept.db/inner"));
    f.trash.refuses = [](const std::string&) { return false; };
    // A renamed holding folder is swept like any other: the item is offered first, so it arrives
    // as kept.db and not inside a folder named kept.
    TrashStaging::sweep(f.home, f.trash.mover());
    EXPECT_TRUE(exists(f.trash.folder + "/kept.db/inner"));
    EXPECT_FALSE(exists(f.staging + "/kept"));

    // No staging folder yet: nothing happens.
    test::TempDir empty;
    // The home itself is missing here, and sweep must still return without throwing.
    TrashStaging::sweep(empty / "home", f.trash.mover());
}

TEST(TrashStaging, TheRealMoverNotesEachMoveAndFillsTheUsersTrash) {
    Fixture f;
    // Shared with the mover, which notes its moves in it, so the test can ask about them
    // afterwards.
    auto moves = std::make_shared<OwnTrashMoves>();
    auto mover = TrashStaging::movingToTrash(moves, std::make_shared<platform::UserTrash>(f.home, ::getuid()));
    // Takes the item's name in the Trash beforehand, so the new one has to land under another name
    // and leave the old contents alone.
    writeFile(f.home + "/.Trash/Tool.app/old", "o");
    std::string staged = f.stage("H1", "Tool.app", "new");
    auto out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(0, true, 3, "", staged)}), f.home, mover);
    EXPECT_TRUE(out.results[0].ok);
    EXPECT_EQ(test::readFile(f.home + "/.Trash/Tool.app/old"), "o");
    auto trashFolder = SafeFileSystem::openFolder(f.home + "/.Trash");
    std::vector<std::string> inTrash = SafeFileSystem::names(trashFolder.fd.get());
    ASSERT_EQ(inTrash.size(), 2u);
    // Both names must be noted: Tool.app, which the older item holds, and the name the new item
    // was given.
    for (const auto& name : inTrash) EXPECT_TRUE(moves->contains(name, now())) << name;
}

// The staging folder on a file system of its own (tmpfs in a private mount namespace): the item
// goes to that volume's Trash; a Trash on yet another file system than the item cannot take it,
// and the answer says where the item lies.
TEST(TrashStaging, MovesAcrossFileSystems) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no mount namespace here";
    Fixture f;
    std::string support = f.home + "/Library/Application Support/Kiv Tidewell";
    // The body reports by number: 0 is success, 1 to 4 tell which check failed, and 97 means a
    // tmpfs could not be mounted, which skips the test.
    int code = test::withMount(support, [&] {
        // The mount hides the staging folder that Fixture made below `support`, so it has to be
        // made again on the new file system.
        TrashStaging::prepare(f.home);
        auto moves = std::make_shared<OwnTrashMoves>();
        auto mover = TrashStaging::movingToTrash(moves, std::make_shared<platform::UserTrash>(f.home, ::getuid()));
        std::string staged = f.stage("H1", "disk.img", "d");
        auto out = TrashStaging::finish(PrivilegedResponse({PrivilegedResult(0, true, 1, "", staged)}), f.home, mover);
        if (!out.results[0].ok) return 1;
        // The volume's Trash is a folder named after the user's id at the top of the mount.
        std::string volumeTrash = support + "/.Trashes/" + std::to_string(::getuid());
        if (test::readFile(volumeTrash + "/disk.img/inner") != "d") return 2;
        if (!moves->contains("disk.img", now())) return 3;
        // The home's own Trash on another file system than the home: a rename cannot reach it.
        makeDirs(f.home + "/.Trash");
        if (::mount("tmpfs", (f.home + "/.Trash").c_str(), "tmpfs", 0, "size=1m") != 0) return 97;
        writeFile(f.home + "/Downloads/x.zip/inner", "z");
        auto sameFS = std::make_shared<platform::UserTrash>(f.home, ::getuid());
        // EXDEV is what rename gives between two file systems; it must come back as the error.
        if (sameFS->movePath(f.home + "/Downloads/x.zip").error != EXDEV) return 4;
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "could not mount a tmpfs";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kiv
