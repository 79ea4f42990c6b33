// Removing a generated tree through the gate beside `rm -rf` on an identical tree.
// Usage: gate_bench [entries] [rounds] [folder]. Prints each round and the median ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SafetyKit/RemovalGate.h"

// Builds two trees of the same shape in a fresh work folder, removes one with an `rm` process and
// the other through the gate, and compares wall times. Each round generates both trees anew, since
// the timed removals consume them. The per-round ratios are collected and sorted at the end for
// the median. A gate removal that does not report success ends the run, so its time never enters
// the ratios.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// About `entries` entries: folders of 50 files, ten folders to a level, four levels deep at most.
void generate(const std::string& root, long entries) {
    ::mkdir(root.c_str(), 0755);
    long made = 0;
    std::string content(300, 'x');
    std::vector<std::string> queue{root};
    for (size_t q = 0; q < queue.size() && made < entries; ++q) {
        // A copy, not a reference: the push_back below can reallocate the queue and would leave a
        // reference dangling.
        const std::string dir = queue[q];
        for (int f = 0; f < 50 && made < entries; ++f, ++made) {
            std::string file = dir + "/file" + std::to_string(f) + ".dat";
            int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) {
                (void)!::write(fd, content.data(), content.size());
                ::close(fd);
            }
        }
        // Folders count as entries too, and the queue makes the walk breadth-first. With 120
        // entries the root takes 50 files and 10 folders, dir0 takes the other 60, and the
        // remaining folders stay empty.
        for (int d = 0; d < 10 && made < entries; ++d, ++made) {
            std::string sub = dir + "/dir" + std::to_string(d);
            ::mkdir(sub.c_str(), 0755);
            queue.push_back(sub);
        }
    }
}

// The time covers starting the process and waiting for its exit, not just the deletions.
double timeRm(const std::string& path) {
    const char* argv[] = {"rm", "-rf", path.c_str(), nullptr};
    auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::exit(1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double timeGate(const kiv::RemovalGate& gate, const std::string& path, const std::string& anchor) {
    auto start = Clock::now();
    auto r = gate.remove({path, anchor, kiv::RemovalMethod::delete_});
    // Taken before the outcome is examined, so that check is not part of the measurement.
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!r.asRemoved()) {
        std::fprintf(stderr, "gate did not remove the tree: %s\n", r.outcome().text().c_str());
        std::exit(1);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each round as it finishes, even when the output goes to a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    long entries = argc > 1 ? std::atol(argv[1]) : 200000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string base = argc > 3 ? argv[3] : "/tmp";
    std::string work = base + "/kiv-gate-bench." + std::to_string(::getpid());
    std::string anchor = work + "/Users/bench/Caches";
    ::mkdir(work.c_str(), 0755);
    ::mkdir((work + "/Users").c_str(), 0755);
    ::mkdir((work + "/Users/bench").c_str(), 0755);
    ::mkdir(anchor.c_str(), 0755);
    kiv::RemovalGate gate(kiv::ProtectedPaths(kiv::Locations(work + "/Users/bench", work, ::getuid())), false, nullptr);

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        std::string a = anchor + "/a", b = anchor + "/b";
        generate(a, entries);
        generate(b, entries);
        ::sync();
        // Alternate who goes first, so neither always meets a warmer cache.
        double rm, viaGate;
        if (round % 2 == 0) {
            rm = timeRm(a);
            viaGate = timeGate(gate, b, anchor);
        } else {
            viaGate = timeGate(gate, b, anchor);
            rm = timeRm(a);
        }
        // Above 1 the gate was slower: 1.2 s against 1.0 s gives 1.2.
        ratios.push_back(viaGate / rm);
        std::printf("round %d: rm -rf %.3f s, gate %.3f s, ratio %.3f\n", round + 1, rm, viaGate, viaGate / rm);
    }
    // Three rounds pick index 1, the middle one; four pick index 2, the upper of the two middle
    // ratios.
    std::sort(ratios.begin(), ratios.end());
    std::printf("entries %ld, median ratio gate / rm -rf: %.3f\n", entries, ratios[ratios.size() / 2]);
    // Clears the work folder and the parents of the removed trees, outside any timing.
    const char* argvClean[] = {"rm", "-rf", work.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(argvClean), environ) == 0)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
