// Mounts on the way to an item and mounts that are the item, each in a private mount namespace of
// a child: a tmpfs, and bind mounts, which keep the device number of the file system they show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SafetyKit/RemovalGate.h"
#include "SafetyKit/SafeFileSystem.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

namespace sfs = SafeFileSystem;
using test::exists;
using test::makeDirs;
using test::writeFile;

const std::string inUse = "It is in use.";

// A fixture home whose caches hold a tmpfs at "mnt" and a bind mount at "bind" of a folder
// outside the home (standing in for a folder of /etc).
struct MountedCaches {
    test::TempDir t{"kiv-mounts"};
    std::string home = t / "Users/ann";
    std::string caches = home + "/Library/Caches";
    std::string outside = t / "etc";

    MountedCaches() {
        makeDirs(caches + "/mnt");
        makeDirs(caches + "/bind");
        writeFile(outside + "/passwd", "root");
        makeDirs(outside + "/sub");
    }
    RemovalGate gate() const {
        return RemovalGate(ProtectedPaths(Locations(home, t.path(), ::getuid()), {}, {}), false, nullptr);
    }
    // Runs `body` in a child with both mounts in place; skips the test where mounting is not allowed.
    int run(const std::function<int()>& body) const {
        return test::withMount(caches + "/mnt", [&] {
            if (::mount(outside.c_str(), (caches + "/bind").c_str(), nullptr, MS_BIND, nullptr) != 0) return 97;
            return body();
        });
    }
};

GateResult removal(const MountedCaches& f, const std::string& path, RemovalMethod method, std::string anchor = "") {
    return f.gate().remove(RemovalRequest(path, anchor.empty() ? f.caches : anchor, method));
}

TEST(GateMounts, AMountPointIsNeitherEmptiedNorRemoved) {
    MountedCaches f;
    int code = f.run([&] {
        writeFile(f.caches + "/mnt/precious", "p");
        if (removal(f, f.caches + "/mnt", RemovalMethod::deleteContents) != GateResult::failed(inUse)) return 1;
        if (removal(f, f.caches + "/mnt", RemovalMethod::delete_) != GateResult::failed(inUse)) return 2;
        if (removal(f, f.caches + "/bind", RemovalMethod::deleteContents) != GateResult::failed(inUse)) return 3;
        if (test::readFile(f.caches + "/mnt/precious") != "p" || !exists(f.outside + "/passwd")) return 4;
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(code, 0);
}

TEST(GateMounts, APathThatCrossesAMountBelowTheAnchorIsRefusedOneAboveIsNot) {
    MountedCaches f;
    int code = f.run([&] {
        writeFile(f.caches + "/mnt/sub/cache.db", "c");
        const GateResult refused = GateResult::refused(GateRefusal::Kind::crossesMount);
        if (GateRefusal::of(GateRefusal::Kind::crossesMount).text() != inUse) return 1;
        for (auto [path, method] : {std::pair{f.caches + "/bind/passwd", RemovalMethod::delete_},
                                    std::pair{f.caches + "/bind/sub", RemovalMethod::deleteContents},
                                    std::pair{f.caches + "/bind/sub", RemovalMethod::trash},
                                    std::pair{f.caches + "/mnt/sub/cache.db", RemovalMethod::delete_}})
            if (removal(f, path, method) != refused) return 3;
        if (!exists(f.outside + "/passwd") || !exists(f.outside + "/sub") || !exists(f.caches + "/mnt/sub/cache.db"))
            return 4;
        // The anchor itself on another mount is allowed: only what lies below it must stay there.
        if (!removal(f, f.caches + "/mnt/sub/cache.db", RemovalMethod::delete_, f.caches + "/mnt").asRemoved()) return 5;
        if (exists(f.caches + "/mnt/sub/cache.db")) return 6;
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(code, 0);
}

// Both the kernel's way and the component walk: a bind mount of the same file system has the same
// device number, so only the mount id tells it apart.
TEST(GateMounts, OpeningBelowAnAnchorStopsAtEveryMount) {
    MountedCaches f;
    int code = f.run([&] {
        for (auto open : {&sfs::openFolderBelow, &sfs::openFolderBelowByComponents}) {
            for (const std::string& path : {f.caches + "/bind", f.caches + "/bind/sub", f.caches + "/mnt"}) {
                auto opened = open(f.caches, path);
                if (opened.ok() || opened.error->kind != sfs::OpenError::Kind::crossesMount) return 1;
            }
            if (!open(f.caches, f.caches).ok()) return 2;
            if (!open(f.home, f.caches).ok()) return 3;
            if (!open(f.caches + "/bind", f.caches + "/bind/sub").ok()) return 4;
            auto outside = open(f.caches, f.home);
            if (outside.ok() || outside.error->kind != sfs::OpenError::Kind::failed) return 5;
        }
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kiv
