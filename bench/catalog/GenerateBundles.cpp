// Generates application bundles for the catalogue benchmark under <root>/Applications: each with a
// binary Info.plist, a universal executable, three embedded bundles (a login item, a plug-in and
// an XPC service) and resources, about 100 files in all, a few of them hard links inside the
// bundle. One bundle in ten lies in the Utilities subfolder. Deterministic for a given seed.
//
//   kiv-bench-bundles <root> [bundles (default 2000)] [seed (default 1)]
//
// The root is created and must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "PlatformKit/PropertyList.h"

namespace {

using kiv::platform::PropertyList;
using Dict = PropertyList::Dictionary;
using List = PropertyList::Array;

// One generator feeds sizes, versions and contents alike, so the order of the draws is part of the
// result. A draw added or removed anywhere changes everything generated after it.
std::mt19937_64 rng;
// Counts regular files, symbolic links and hard links, but no folders. One app adds 99: 12 for its
// four bundles, 30 string files, 40 images, 12 framework parts, 1 symbolic link and 4 hard links.
long long files = 0;

// Prints the text for errno, so it has to be called right after the call that failed.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kiv-bench-bundles: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

long long uniform(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); }

// Makes one level only, so parents come first. A folder that already exists is accepted.
void makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die(path);
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    // O_EXCL makes an existing name an error, so two files generated under the same path stop the
    // run instead of one replacing the other.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) die(path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from the offset reached.
        // Empty content skips it and leaves an empty file.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) die(path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ++files;
}

// Takes one draw for each byte, so the length of a file also decides where the generator stands
// for the next one.
std::string filler(std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>('a' + uniform(0, 25));
    return s;
}

// A universal header naming x86_64 and arm64, padded out to the executable's size.
std::string universalExecutable(std::size_t size) {
    std::string b;
    auto put = [&b](std::uint32_t v) {
        // Universal headers are big-endian on every machine, so the bytes go out from the highest
        // down: 0xCAFEBABE is written as CA FE BA BE.
        for (int k = 3; k >= 0; --k) b.push_back(static_cast<char>(v >> (8 * k)));
    };
    put(0xCAFEBABE);
    put(2);
    // Each entry has five 32-bit fields: CPU type, subtype, offset, size and alignment. The
    // alignment is a power of two, so 14 means 16384, the offset given above it.
    for (std::uint32_t cpu : {0x01000007u, 0x0100000Cu}) {
        put(cpu);
        put(3);
        put(16384);
        put(static_cast<std::uint32_t>(size / 2));
        put(14);
    }
    // The header takes 8 + 2 × 20 = 48 bytes, so a size of 16384 gets 16336 bytes of filler. A
    // size below 48 gets none, and the header stays whole.
    return b + filler(size > b.size() ? size - b.size() : 0);
}

std::string infoPlist(const std::string& id, const std::string& executable, bool large) {
    // Filled key by key: g++ 12 misjudges nested braced property lists as uninitialised.
    Dict info;
    info["CFBundleIdentifier"] = PropertyList(id);
    info["CFBundleExecutable"] = PropertyList(executable);
    info["CFBundleName"] = PropertyList(executable);
    info["CFBundleDisplayName"] = PropertyList(executable + " Pro");
    info["CFBundleShortVersionString"] = PropertyList(std::to_string(uniform(1, 20)) + "." + std::to_string(uniform(0, 9)));
    info["CFBundleVersion"] = PropertyList(std::to_string(uniform(100, 9999)));
    info["CFBundlePackageType"] = PropertyList("APPL");
    info["LSMinimumSystemVersion"] = PropertyList("13.0");
    info["NSHumanReadableCopyright"] = PropertyList("Copyright \xC2\xA9 2024 Bench Maker " +
                                                    std::to_string(uniform(1, 50)) + " Inc. All rights reserved.");
    // Only the app itself gets the document types and the helper entry; its three embedded bundles
    // keep the short list.
    if (large) {
        List types;
        for (int t = 0; t < 8; ++t) {
            Dict type;
            type["CFBundleTypeName"] = PropertyList("Document " + std::to_string(t));
            type["CFBundleTypeRole"] = PropertyList("Editor");
            List contentTypes;
            contentTypes.emplace_back("com.bench.doc" + std::to_string(t));
            contentTypes.emplace_back("public.data");
            type["LSItemContentTypes"] = PropertyList(std::move(contentTypes));
            types.emplace_back(std::move(type));
        }
        info["CFBundleDocumentTypes"] = PropertyList(std::move(types));
        Dict helpers;
        helpers[id + ".helper"] = PropertyList("anchor apple generic and identifier \"" + id + ".helper\"");
        info["SMPrivilegedExecutables"] = PropertyList(std::move(helpers));
    }
    return PropertyList(std::move(info)).toBinary();
}

// The folder that holds `path` must exist already. The property list is drawn before the
// executable's size, and `main` selects both the longer list and the larger binary: 32 to 256 KiB
// against 16 to 48.
void makeBundle(const std::string& path, const std::string& id, const std::string& executable, bool main) {
    makeDir(path);
    makeDir(path + "/Contents");
    makeDir(path + "/Contents/MacOS");
    writeFile(path + "/Contents/Info.plist", infoPlist(id, executable, main));
    writeFile(path + "/Contents/MacOS/" + executable,
              universalExecutable(static_cast<std::size_t>(main ? uniform(32, 256) : uniform(16, 48)) * 1024), 0755);
    writeFile(path + "/Contents/PkgInfo", "APPL????");
}

void makeApp(const std::string& folder, long long i) {
    char name[32];
    // Padding to five digits keeps names in numeric order when sorted: 7 becomes App00007. Larger
    // numbers just get longer, and 32 bytes hold any long long.
    std::snprintf(name, sizeof name, "App%05lld", i);
    const std::string app = folder + "/" + name + ".app", id = std::string("com.bench.") + name;
    makeBundle(app, id, name, true);
    const std::string contents = app + "/Contents";
    // "Library" stands before "Library/LoginItems" because makeDir creates one level at a time.
    // Contents itself comes from the makeBundle call above.
    for (const char* sub : {"Library", "Library/LoginItems", "PlugIns", "XPCServices", "Resources", "Frameworks"})
        makeDir(contents + "/" + sub);
    makeBundle(contents + "/Library/LoginItems/" + name + "Launcher.app", id + ".launcher", std::string(name) + "Launcher", false);
    makeBundle(contents + "/PlugIns/" + name + "Share.appex", id + ".share", std::string(name) + "Share", false);
    makeBundle(contents + "/XPCServices/" + name + "Render.xpc", id + ".render", std::string(name) + "Render", false);

    // Resources: localised strings, images and a framework-like tree, to about 100 files.
    const std::string resources = contents + "/Resources";
    for (const char* lang : {"en", "de", "fr", "ja", "es", "it"}) {
        const std::string lproj = resources + "/" + lang + ".lproj";
        makeDir(lproj);
        for (int k = 0; k < 5; ++k)
            writeFile(lproj + "/Strings" + std::to_string(k) + ".strings", filler(static_cast<std::size_t>(uniform(200, 3000))));
    }
    for (int k = 0; k < 40; ++k)
        writeFile(resources + "/image" + std::to_string(k) + ".png", filler(static_cast<std::size_t>(uniform(500, 12000))));
    const std::string framework = contents + "/Frameworks/Core.framework";
    makeDir(framework);
    makeDir(framework + "/Versions");
    makeDir(framework + "/Versions/A");
    for (int k = 0; k < 12; ++k)
        writeFile(framework + "/Versions/A/part" + std::to_string(k), filler(static_cast<std::size_t>(uniform(1000, 20000))));
    // The target is relative to the framework folder, so the link still resolves when the whole
    // tree is moved.
    if (::symlink("Versions/A/part0", (framework + "/Core").c_str()) != 0) die(framework + "/Core");
    ++files;
    // Copies that share one inode, as installers sometimes leave them; a sizer counts them once.
    for (int k = 0; k < 4; ++k) {
        const std::string copy = resources + "/copy" + std::to_string(k) + ".png";
        // The images have to be written first: each copy is a second name for image0 to image3 and
        // adds no data of its own.
        if (::link((resources + "/image" + std::to_string(k) + ".png").c_str(), copy.c_str()) != 0) die(copy);
        ++files;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: kiv-bench-bundles <root> [bundles] [seed]\n");
        return 2;
    }
    const std::string root = argv[1];
    const long long bundles = argc > 2 ? std::atoll(argv[2]) : 2000;
    // Seeded before the first draw; the default of 1 makes runs without a seed repeat each other.
    rng.seed(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    // Calls mkdir directly because makeDir would accept an existing folder, and new bundles must
    // not mix with an older tree.
    if (::mkdir(root.c_str(), 0755) != 0) die(root);
    makeDir(root + "/home");
    makeDir(root + "/Applications");
    makeDir(root + "/Applications/Utilities");
    // Numbers 9, 19, 29 and so on go to Utilities, so 2000 bundles put 200 there and fewer than
    // ten put none.
    for (long long i = 0; i < bundles; ++i)
        makeApp(i % 10 == 9 ? root + "/Applications/Utilities" : root + "/Applications", i);
    std::printf("%lld bundles, %lld files\n", bundles, files);
    return 0;
}
