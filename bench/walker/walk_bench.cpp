// Walks one tree with a counting visitor and prints the best wall time of a few runs, so that
// `run` can set it beside du, find, bfs, fd and gdu. Usage: kiv-walk-bench ROOT THREADS [RUNS]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileSystemKit/HardLinkLedger.h"
#include "FileSystemKit/Walker.h"

namespace {

// Counts what du counts: every entry, and on-disk bytes with hard-linked files once.
class Counting : public kiv::WalkVisitor {
public:
    kiv::WalkAnswer visit(const kiv::DirectoryListing& l) override {
        std::int64_t bytes = 0;
        for (const kiv::RawEntry& e : l.files)
            if (ledger_.firstSighting(e)) bytes += e.honestSize();
        bytes_.fetch_add(bytes, std::memory_order_relaxed);
        return kiv::WalkAnswer(l.directories.size(), 0);
    }
    std::int64_t bytes() const { return bytes_.load(); }

private:
    kiv::HardLinkLedger ledger_;
    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT THREADS [RUNS]\n", argv[0]);
        return 64;
    }
    std::string root = argv[1];
    int threads = std::atoi(argv[2]);
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    double best = 0;
    kiv::WalkStats stats;
    std::int64_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
        Counting visitor;
        kiv::CancellationFlag cancel;
        stats = kiv::FileWalker::walk({{root, 0}}, kiv::WalkOptions(threads, false, false, {}), visitor, cancel);
        if (i == 0 || stats.seconds < best) best = stats.seconds;
        bytes = visitor.bytes();
    }
    std::printf("%.4f %lld %lld %lld %lld\n", best, static_cast<long long>(stats.directories),
                static_cast<long long>(stats.files), static_cast<long long>(stats.unreadable),
                static_cast<long long>(bytes));
    return 0;
}
