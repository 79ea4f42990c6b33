// Generates a home folder for the duplicate benchmarks: many files of a few hundred shared sizes
// between 2 KB and 300 KB (so every size is shared by hundreds of files and only content tells
// them apart), 10% exact copies, 3% copies that differ in one byte in the middle or at the end,
// and a few pairs of 20 to 60 MB. No links and no empty files, so every duplicate tool compares
// the same files. Deterministic for a given seed.
//
//   kiv-bench-duplicates-tree <folder> [files (default 100000)] [seed (default 1)]
//
// The folder is created and must not exist yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kiv-bench-duplicates-tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Content of an original: a fast stream drawn from its own number, so a copy is made again from
// that number without keeping anything.
void fill(std::vector<unsigned char>& bytes, std::uint64_t stream) {
    std::uint64_t x = stream * 0x9e3779b97f4a7c15ull + 1;
    for (size_t i = 0; i < bytes.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&bytes[i], &x, std::min<size_t>(8, bytes.size() - i));
    }
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) die("create " + path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) die("write " + path);
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

void makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die("mkdir " + path);
}

struct Original {
    std::int64_t size;
    std::uint64_t stream;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [files] [seed]\n", argv[0]);
        return 64;
    }
    const std::string root = argv[1];
    const long long total = argc > 2 ? std::atoll(argv[2]) : 100000;
    const unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    if (total < 100) {
        std::fprintf(stderr, "kiv-bench-duplicates-tree: at least 100 files\n");
        return 64;
    }
    if (::mkdir(root.c_str(), 0755) != 0) die("mkdir " + root);
    std::mt19937_64 rng(seed);
    auto uniform = [&](long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng); };

    // A few hundred sizes, spread evenly on a log scale, so small files are the common case.
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < 300; ++i)
        sizes.push_back(static_cast<std::int64_t>(std::llround(2000.0 * std::pow(150.0, i / 299.0))));

    const int folders = static_cast<int>(std::max<long long>(total / 100, 1));
    std::vector<Original> originals;
    std::vector<unsigned char> bytes;
    long long exact = 0, near = 0;
    std::uint64_t streams = 0;
    for (long long i = 0; i < total; ++i) {
        const std::string folder = root + "/d" + std::to_string(i % folders / 32) + "/s" + std::to_string(i % folders);
        if (i < folders) {
            makeDir(root + "/d" + std::to_string(i % folders / 32));
            makeDir(folder);
        }
        const std::string path = folder + "/f" + std::to_string(i) + ".dat";
        const long long pick = uniform(0, 99);
        if (pick < 13 && !originals.empty()) {
            const Original& o = originals[static_cast<size_t>(uniform(0, static_cast<long long>(originals.size()) - 1))];
            bytes.assign(static_cast<size_t>(o.size), 0);
            fill(bytes, o.stream);
            if (pick < 3) {
                // One byte off, in the middle or as the last byte.
                bytes[uniform(0, 1) ? bytes.size() / 2 : bytes.size() - 1] ^= 0x01;
                ++near;
            } else {
                ++exact;
            }
        } else {
            Original o{sizes[static_cast<size_t>(uniform(0, 299))], streams++};
            bytes.assign(static_cast<size_t>(o.size), 0);
            fill(bytes, o.stream);
            originals.push_back(o);
        }
        writeFile(path, bytes);
    }

    // Large copy pairs, where reading whole files is the cost.
    makeDir(root + "/large");
    for (int p = 0; p < 4; ++p) {
        bytes.assign(static_cast<size_t>(uniform(20'000'000, 60'000'000)), 0);
        fill(bytes, streams++);
        writeFile(root + "/large/pair" + std::to_string(p) + "-a.mov", bytes);
        writeFile(root + "/large/pair" + std::to_string(p) + "-b.mov", bytes);
    }
    std::printf("%lld files (%lld exact copies, %lld one byte off) and 4 large pairs in %s\n", total, exact, near,
                root.c_str());
    return 0;
}
