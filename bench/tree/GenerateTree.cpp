// Generates a realistic tree for the disk benchmarks: many small nested folders (source trees,
// caches), a few huge flat folders, some large sparse files, hard links across folders and symbolic
// links. Deterministic for a given seed.
//
//   kiv-bench-tree <folder> [entries (default 1000000)] [seed (default 1)]
//
// The folder is created and must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every random choice draws from this one generator, so adding, removing or reordering a draw
// changes all that follows it for the same seed.
std::mt19937_64 rng;
// `made` is the sum of the four counters after it: a step that creates an entry raises `made` and
// its own counter together. The root folder itself is not counted.
long long made = 0, files = 0, folders = 0, hardLinks = 0, symlinks = 0;
long long target = 1000000;
std::vector<std::string> linkable;  // paths of files to hard-link later
std::string root;

// Prints the current errno, so call it before anything else can overwrite the failed call's value.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kiv-bench-tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

long long uniform(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); }

const char* const stems[] = {"index", "main", "util", "README", "config", "module", "test_helpers", "layout",
                             "IMG", "thumbnail", "cache-entry", "chunk", "part", "package", "strings", "data"};
const char* const exts[] = {".js", ".py", ".h", ".cpp", ".json", ".txt", ".jpg", ".png", ".plist", ".db",
                            ".map", ".ts", ".md", "", ".log", ".bin"};

// The number makes the name unique as long as the caller passes a different one for each file in a
// folder, which O_EXCL in makeFile insists on. A result can look like "IMG_2017483920-42.jpg".
std::string fileName(long long i) {
    std::string n = stems[uniform(0, 15)];
    if (uniform(0, 3) == 0) n += "_20" + std::to_string(uniform(10, 26)) + std::to_string(uniform(100000, 999999));
    n += "-" + std::to_string(i);
    return n + exts[uniform(0, 15)];
}

// Filled once in main before any file is made. File sizes must not exceed this buffer, because
// makeFile writes straight from it in one call.
char payload[65536];

void makeFile(int dirFD, const std::string& dirPath, const std::string& name) {
    int fd = ::openat(dirFD, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) die("create " + dirPath + "/" + name);
    long long pick = uniform(0, 99), size;
    if (pick < 70)
        size = uniform(0, 512);
    else if (pick < 95)
        size = uniform(512, 4096);
    else
        size = uniform(4096, 65536);
    if (size > 0 && ::write(fd, payload, static_cast<size_t>(size)) != size) die("write " + name);
    ::close(fd);
    ++made;
    ++files;
    // One file in fifty on average, which matches the 2% that main leaves out of the tree budget
    // for hard links.
    if (uniform(0, 49) == 0) linkable.push_back(dirPath + "/" + name);
}

void makeSparse(int dirFD, const std::string& name, long long length) {
    int fd = ::openat(dirFD, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) die("create " + name);
    // Setting the length writes no data; only the 8 KB in the middle are written, so the file's
    // length is far above its content.
    if (::ftruncate(fd, length) != 0 || ::pwrite(fd, payload, 8192, length / 2) != 8192) die("sparse " + name);
    ::close(fd);
    ++made;
    ++files;
}

// Returns an open descriptor that the caller must close. A name already taken ends the program.
int makeFolder(int parentFD, const std::string& name) {
    if (::mkdirat(parentFD, name.c_str(), 0755) != 0) die("mkdir " + name);
    int fd = ::openat(parentFD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die("open " + name);
    ++made;
    ++folders;
    return fd;
}

// A nested tree of small folders, like a source checkout or an app's cache, until `budget` entries.
void smallTree(int dirFD, const std::string& path, int depth, long long budget) {
    // The budget is measured against the global count, so entries made by nested calls are
    // included.
    long long start = made;
    while (made - start < budget) {
        long long n = uniform(2, 24);
        for (long long i = 0; i < n && made - start < budget; ++i) makeFile(dirFD, path, fileName(files));
        if (uniform(0, 15) == 0) {
            // The target is never created, as generated file names carry a number, so the link
            // dangles. A failed link is skipped and not counted.
            if (::symlinkat("../index.js", dirFD, ("alias-" + std::to_string(made)).c_str()) == 0) {
                ++made;
                ++symlinks;
            }
        }
        if (depth >= 7 || made - start >= budget) break;
        long long subs = uniform(depth == 0 ? 6 : 1, depth < 2 ? 10 : 4);
        long long left = budget - (made - start);
        for (long long s = 0; s < subs && left > 1; ++s) {
            // The running folder count keeps sibling names distinct.
            std::string sub = (depth % 2 ? "pkg" : "src") + std::to_string(folders);
            int fd = makeFolder(dirFD, sub);
            smallTree(fd, path + "/" + sub, depth + 1, s + 1 == subs ? left - 1 : uniform(1, left / (subs - s)));
            ::close(fd);
            // A child may stop short of its share, so what remains is taken from the real count.
            left = budget - (made - start);
        }
        // Below the top a folder gets one pass and may leave budget unused; at depth 0 the loop
        // repeats until the budget is spent.
        if (depth > 0) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: kiv-bench-tree <folder> [entries] [seed]\n");
        return 2;
    }
    root = argv[1];
    if (argc > 2) target = std::atoll(argv[2]);
    rng.seed(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    for (size_t i = 0; i < sizeof payload; ++i) payload[i] = static_cast<char>('a' + i % 26);
    // Also catches text that is not a number, which atoll usually turns into 0.
    if (target < 1000) target = 1000;

    if (::mkdir(root.c_str(), 0755) != 0) die("mkdir " + root);
    int rootFD = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFD < 0) die("open " + root);

    // A fifth in three huge flat folders (a mail store, a photo cache, a package cache).
    int hugeFD = makeFolder(rootFD, "huge");
    // For a target of 1,000,000 these are 100,000, 62,500 and 40,000 files.
    const long long hugeSizes[] = {target / 10, target / 16, target / 25};
    for (int h = 0; h < 3; ++h) {
        std::string name = "flat" + std::to_string(h);
        int fd = makeFolder(hugeFD, name);
        for (long long i = 0; i < hugeSizes[h]; ++i) makeFile(fd, root + "/huge/" + name, fileName(i));
        ::close(fd);
    }
    ::close(hugeFD);

    // Large sparse files: disk images and virtual machine disks.
    int mediaFD = makeFolder(rootFD, "media");
    // Lengths run from 64 MiB to 2,560 MiB in steps of 64 MiB.
    for (int i = 0; i < 40; ++i) makeSparse(mediaFD, "disk-" + std::to_string(i) + ".img", (i + 1) * (64ll << 20));
    ::close(mediaFD);

    // Hard links take about 2% of the files; leave room for them.
    long long rest = target - made;
    // With a target of 1,000,000, 202,545 entries exist by now, so rest is 797,455, the budget
    // 781,505 and each home gets 65,125.
    long long treeBudget = rest * 98 / 100;
    int homes = 12;
    for (int u = 0; u < homes; ++u) {
        int fd = makeFolder(rootFD, "home" + std::to_string(u));
        smallTree(fd, root + "/home" + std::to_string(u), 0, treeBudget / homes);
        ::close(fd);
    }

    int linksFD = makeFolder(rootFD, "links");
    int bucketFD = -1;
    // Runs after the trees, when the list holds their files too; spill files come later and get no
    // links. Each bucket takes 500, so link 1234 lands in bucket2.
    for (size_t i = 0; i < linkable.size(); ++i) {
        if (i % 500 == 0) {
            if (bucketFD >= 0) ::close(bucketFD);
            bucketFD = makeFolder(linksFD, "bucket" + std::to_string(i / 500));
        }
        std::string name = "link-" + std::to_string(i);
        if (::linkat(AT_FDCWD, linkable[i].c_str(), bucketFD, name.c_str(), 0) != 0) die("link " + linkable[i]);
        ++made;
        ++hardLinks;
    }
    if (bucketFD >= 0) ::close(bucketFD);
    ::close(linksFD);
    // Top up with plain files if the trees came out short.
    if (made < target) {
        int fd = makeFolder(rootFD, "spill");
        // Nothing trims an excess, so the target is a minimum and the final count can be a little
        // higher.
        for (long long i = 0; made < target; ++i) makeFile(fd, root + "/spill", fileName(i));
        ::close(fd);
    }
    ::close(rootFD);
    std::printf("%s: %lld entries: %lld files, %lld folders, %lld hard links, %lld symbolic links\n", root.c_str(),
                made, files, folders, hardLinks, symlinks);
    return 0;
}
