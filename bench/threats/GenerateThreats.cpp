// Generates the threat benchmark's data under <root> (which must not exist yet):
//   XProtect.bundle/Contents   Info.plist, Resources/XProtect.plist (500 content signatures of 16 to
//                              64 bytes, one in ten two patterns under "MatchAll"; 2,000 identities),
//                              Resources/XProtect.meta.plist and Resources/gk.db
//   indicators.json            10,000 SHA-256 indicators in the rule pack's form
//   clamav/bench.ndb, .hsb     the same patterns and digests for clamscan
//   tree/                      10,000 Mach-O files of 4 KB to 1 MB (log-uniform; 2% hold a
//                              signature's patterns, 1% are listed by SHA-256) and 20 of 3 to 30 MB
//                              without patterns
//   apps/                      50 app bundles for the app check
// Deterministic for a given seed.
//
//   kiv-bench-threats-generate <root> [files (default 10000)] [seed (default 1)]
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/FileHash.h"
#include "CleanerCore/Json.h"
#include "PlatformKit/PropertyList.h"

namespace {

using kiv::platform::PropertyList;
using Dict = PropertyList::Dictionary;
using List = PropertyList::Array;
using Bytes = std::vector<std::uint8_t>;

// Shared by the helpers below, so each draw moves the sequence on. Adding, removing or reordering
// a draw changes the data generated after it, even for the same seed.
std::mt19937_64 rng;

// Reads errno, so call it straight after the failing call, before anything can overwrite the
// cause. What has been written stays under the root, and a rerun needs that folder gone or another
// one named.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kiv-bench-threats-generate: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Both ends are included, so a caller picking an index passes size - 1, and lo must not exceed hi.
std::uint64_t uniform(std::uint64_t lo, std::uint64_t hi) { return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng); }
// Draws evenly between the logarithms and raises the result back, so each doubling of size is
// equally likely. From 4096 to 1048576 there are eight doublings, so about one file in eight is
// under 8 KB. Both bounds must be above zero.
std::size_t logUniform(double lo, double hi) {
    return static_cast<std::size_t>(std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng)));
}

// Makes one level, so parents have to be made first. A folder that is already there is accepted.
void makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die(path);
}

void writeFile(const std::string& path, const void* bytes, std::size_t size) {
    // O_EXCL makes a path written twice end the run instead of replacing the earlier file.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) die(path);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // write may take fewer bytes than it was offered, so the loop goes on from where it stopped.
    // With size 0 it is skipped and the file stays empty.
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) die(path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}
void writeFile(const std::string& path, const std::string& text) { writeFile(path, text.data(), text.size()); }

// Random bytes, eight at a time: the tree is gigabytes.
void fill(std::uint8_t* p, std::size_t n) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const std::uint64_t v = rng();
        std::memcpy(p + k, &v, 8);
    }
    // The tail spends a whole draw on each byte: 20 bytes take two draws for the first 16 and four
    // more for the rest.
    for (; k < n; ++k) p[k] = static_cast<std::uint8_t>(rng());
}

Bytes randomBytes(std::size_t n) {
    Bytes b(n);
    fill(b.data(), n);
    return b;
}

// A 64-bit Mach-O header (arm64, an executable) before random bytes.
Bytes machO(std::size_t size) {
    Bytes b = randomBytes(size);
    const std::uint8_t header[] = {0xCF, 0xFA, 0xED, 0xFE, 0x0C, 0x00, 0x00, 0x01, 0, 0, 0, 0, 2, 0, 0, 0};
    // The header replaces the first bytes of the random data, so the file keeps the size asked
    // for. The min keeps the copy inside a file shorter than the header.
    std::memcpy(b.data(), header, std::min(size, sizeof header));
    return b;
}

std::string sha256(const Bytes& b) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(b.data(), b.size(), out, &length, EVP_sha256(), nullptr);
    return kiv::hexString(std::span<const std::uint8_t>(out, length));
}

// The number of patterns decides the form written: one gives a plain match, more give a nested
// list and a numbered row each in bench.ndb.
struct Signature {
    std::string name;
    std::vector<Bytes> patterns;  // two or more: all of them under "MatchAll"
};

Dict patternMatch(const Bytes& p) {
    return {{"MatchFile", Dict{{"NSURLTypeIdentifierKey", "public.unix-executable"}}},
            {"Pattern", kiv::hexString(std::span<const std::uint8_t>(p))}};
}

// Every pattern of the signature at random places, none overlapping another or the header.
void plant(Bytes& file, const Signature& s) {
    // The first 64 bytes stay free and the rest is cut into equal slots, one per pattern. The file
    // must be larger than 64 bytes and each slot at least as long as its pattern, or the unsigned
    // subtractions wrap around.
    const std::size_t slot = (file.size() - 64) / s.patterns.size();
    for (std::size_t k = 0; k < s.patterns.size(); ++k) {
        const Bytes& p = s.patterns[k];
        // In a 4096-byte file with two patterns a slot is 2016 bytes. A second pattern of 64 bytes
        // starts between 2080 and 4032, so it ends at 4096 at the latest.
        const std::size_t at = 64 + k * slot + uniform(0, slot - p.size());
        std::memcpy(file.data() + at, p.data(), p.size());
    }
}

}  // namespace

// The signatures come first because the tree and the apps plant them. Digests gather in `listed`
// while files are written, so both indicator lists are built last.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv-bench-threats-generate <root> [files] [seed]\n");
        return 2;
    }
    const std::string root = argv[1];
    // Text that is not a number gives 0, which leaves the numbered files out but still makes the
    // large files and the apps.
    const std::size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
    rng.seed(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    // Calls mkdir directly because makeDir would accept an existing root.
    if (::mkdir(root.c_str(), 0755) != 0) die(root);

    // The XProtect list.
    std::vector<Signature> signatures;
    List entries;
    for (int k = 0; k < 500; ++k) {
        Signature s{"Bench.Signature." + std::to_string(k), {}};
        // k = 9, 19, ... 499 get two patterns, which makes 550 patterns in 500 signatures.
        const int count = k % 10 == 9 ? 2 : 1;
        for (int p = 0; p < count; ++p) s.patterns.push_back(randomBytes(uniform(16, 64)));
        Dict entry{{"Description", s.name}};
        if (count == 1) {
            entry["Matches"] = List{patternMatch(s.patterns[0])};
        } else {
            List all;
            for (const auto& p : s.patterns) all.emplace_back(patternMatch(p));
            entry["Matches"] = List{Dict{{"MatchType", "MatchAll"}, {"Matches", all}}};
        }
        entries.push_back(entry);
        signatures.push_back(std::move(s));
    }
    std::vector<std::string> identities;
    for (int k = 0; k < 2000; ++k) {
        Bytes identity = randomBytes(20);
        // Kept as hex for bench.hsb, while the property list is given the raw bytes.
        identities.push_back(kiv::hexString(std::span<const std::uint8_t>(identity)));
        entries.push_back(Dict{{"Description", "Bench.Identity." + std::to_string(k)},
                               {"Matches", List{Dict{{"MatchFile", Dict{{"NSURLTypeIdentifierKey", "public.unix-executable"}}},
                                                     {"Identity", PropertyList(identity)}}}}});
    }
    const std::string contents = root + "/XProtect.bundle/Contents";
    makeDir(root + "/XProtect.bundle");
    makeDir(contents);
    makeDir(contents + "/Resources");
    writeFile(contents + "/Info.plist", PropertyList(Dict{{"CFBundleShortVersionString", "2200"}}).toXML());
    writeFile(contents + "/Resources/XProtect.plist", PropertyList(entries).toXML());
    List extensions;
    for (int k = 0; k < 10; ++k)
        extensions.push_back(Dict{{"CFBundleIdentifier", "com.bench.extension" + std::to_string(k)},
                                  {"Developer Identifier", "BENCHTEAM" + std::to_string(k)}});
    writeFile(contents + "/Resources/XProtect.meta.plist",
              PropertyList(Dict{{"ExtensionBlacklist", Dict{{"Extensions", extensions}}}}).toXML());
    sqlite3* db = nullptr;
    if (sqlite3_open(( contents + "/Resources/gk.db").c_str(), &db) != SQLITE_OK) die("gk.db");
    // The statements are joined into one string and run by a single exec. X'...' is a blob
    // literal, so the column holds the raw bytes, not hex text.
    std::string sql = "CREATE TABLE blocked_hashes (hash BLOB, flags INTEGER); CREATE TABLE blocked_teams (team_id TEXT, flags INTEGER);";
    for (int k = 0; k < 100; ++k) {
        Bytes h = randomBytes(20);
        sql += "INSERT INTO blocked_hashes VALUES (X'" + kiv::hexString(std::span<const std::uint8_t>(h)) + "', 0);";
    }
    // Counting from 100 keeps the number at three digits, so these names are all ten characters
    // long.
    for (int k = 0; k < 20; ++k) sql += "INSERT INTO blocked_teams VALUES ('BLOCKED" + std::to_string(100 + k) + "', 0);";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die("gk.db rows");
    sqlite3_close(db);

    // The tree.
    const std::string tree = root + "/tree";
    makeDir(tree);
    struct Listed {
        std::string digest;
        std::size_t size;
    };
    std::vector<Listed> listed;
    // Sets drop repeated draws, so the loops run until the counts are exact: 200 holders and 100
    // named for 10000 files. The two are drawn separately, so a file can be in both.
    std::set<std::size_t> holders, named;
    while (holders.size() < files / 50) holders.insert(uniform(0, files - 1));
    while (named.size() < files / 100) named.insert(uniform(0, files - 1));
    for (std::size_t k = 0; k < files; ++k) {
        const std::string folder = tree + "/d" + std::to_string(k / 100);
        // Folders hold 100 files each, and the first file of a hundred makes the folder before it
        // is written.
        if (k % 100 == 0) makeDir(folder);
        Bytes file = machO(logUniform(4096, 1048576));
        // Planting comes before hashing, or the listed digest would not match the file on disk.
        if (holders.count(k)) plant(file, signatures[uniform(0, signatures.size() - 1)]);
        if (named.count(k)) listed.push_back({sha256(file), file.size()});
        writeFile(folder + "/f" + std::to_string(k), file.data(), file.size());
    }
    makeDir(tree + "/large");
    for (int k = 0; k < 20; ++k) {
        Bytes file = machO(logUniform(3e6, 30e6));
        writeFile(tree + "/large/b" + std::to_string(k), file.data(), file.size());
    }

    // Apps: an executable, twenty frameworks and resources each; a few named by their executable,
    // their identifier, or a pattern in a framework that only a deep check meets.
    const std::string apps = root + "/apps";
    makeDir(apps);
    std::vector<std::string> bundleIDs;
    for (int a = 0; a < 50; ++a) {
        const std::string name = "App" + std::to_string(a);
        const std::string bundle = apps + "/" + name + ".app";
        // The empty entry makes the bundle folder itself, and parents stand before their children.
        for (const char* sub : {"", "/Contents", "/Contents/MacOS", "/Contents/Frameworks", "/Contents/Resources"})
            makeDir(bundle + sub);
        const std::string bundleID = "com.bench." + name;
        // The remainders 7, 3 and 12 pick different apps, two each: 7 and 32 by identifier, 3 and
        // 28 by executable, 12 and 37 by a framework.
        if (a % 25 == 7) bundleIDs.push_back(bundleID);
        writeFile(bundle + "/Contents/Info.plist",
                  PropertyList(Dict{{"CFBundleIdentifier", bundleID}, {"CFBundleExecutable", name}}).toXML());
        Bytes exe = machO(logUniform(65536, 1048576));
        if (a % 25 == 3) listed.push_back({sha256(exe), exe.size()});
        writeFile(bundle + "/Contents/MacOS/" + name, exe.data(), exe.size());
        for (int f = 0; f < 20; ++f) {
            Bytes lib = machO(logUniform(4096, 262144));
            if (a % 25 == 12 && f == 13) plant(lib, signatures[uniform(0, signatures.size() - 1)]);
            writeFile(bundle + "/Contents/Frameworks/lib" + std::to_string(f) + ".dylib", lib.data(), lib.size());
        }
        for (int r = 0; r < 30; ++r)
            writeFile(bundle + "/Contents/Resources/r" + std::to_string(r) + ".txt", "resource " + std::to_string(r) + "\n");
    }

    // The maker's indicators: the listed files' digests among random ones.
    kiv::Json indicators = kiv::Json::array();
    // Keeps the sizes, which indicators.json leaves out but the clamscan rows need.
    std::vector<Listed> hsb = listed;
    for (std::size_t k = 0; k < listed.size(); ++k)
        indicators.push_back({{"kind", "sha256"}, {"value", listed[k].digest}, {"name", "Kiv.Bench.Listed." + std::to_string(k)}});
    // Tops the list up to 10000. By default 102 digests are listed, 100 from the tree and two app
    // executables, so 9898 random ones follow.
    while (indicators.size() < 10000) {
        Bytes h = randomBytes(32);
        // The size belongs to no generated file and just fills the field in the bench.hsb row.
        const Listed random{kiv::hexString(std::span<const std::uint8_t>(h)), logUniform(4096, 1048576)};
        hsb.push_back(random);
        indicators.push_back({{"kind", "sha256"}, {"value", random.digest}, {"name", "Kiv.Bench.Random." + std::to_string(indicators.size())}});
    }
    // Added after the top-up, so these two come on top of the 10000 digests.
    for (const auto& id : bundleIDs) indicators.push_back({{"kind", "bundleID"}, {"value", id}, {"name", "Kiv.Bench.Bundle"}});
    writeFile(root + "/indicators.json", indicators.dump(1));

    // The same for clamscan: each pattern a body signature on any file, each digest with its size.
    makeDir(root + "/clamav");
    // A signature with two patterns becomes two rows, .part0 and .part1, each matching alone,
    // whereas the property list asks for both together.
    std::string ndb, hashes;
    for (const auto& s : signatures)
        for (std::size_t p = 0; p < s.patterns.size(); ++p)
            ndb += s.name + (s.patterns.size() > 1 ? ".part" + std::to_string(p) : "") + ":0:*:" +
                   kiv::hexString(std::span<const std::uint8_t>(s.patterns[p])) + "\n";
    for (std::size_t k = 0; k < hsb.size(); ++k)
        hashes += hsb[k].digest + ":" + std::to_string(hsb[k].size) + ":Kiv.Bench.Digest." + std::to_string(k) + "\n";
    // Identities have no size of their own, so one is drawn for the row.
    for (std::size_t k = 0; k < identities.size(); ++k)
        hashes += identities[k] + ":" + std::to_string(logUniform(4096, 1048576)) + ":Bench.Identity." + std::to_string(k) + "\n";
    writeFile(root + "/clamav/bench.ndb", ndb);
    writeFile(root + "/clamav/bench.hsb", hashes);
    // The last count covers the tree alone, without the two listed app executables.
    std::printf("%zu files, %zu holding patterns, %zu listed\n", files, holders.size(), named.size());
    return 0;
}
