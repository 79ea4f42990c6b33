// Times the treemap layout on 125,000 to 1,000,000 weights in 1200 × 720: equal sizes, random
// sizes, and sizes sorted largest first whose last 1% are zero (empty files). It prints the time
// per weight at each count and its growth over the smallest count, which stays near 1× when the
// layout is linear. --plain times the form that recomputes each row's figures instead.
//
// Usage: treemap [--plain] [--kind equal|random|sorted] [--max N]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DesignSystem/Treemap.h"
#include "DesignSystem/TreemapReference.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<double> weights(const std::string& kind, size_t n) {
    std::vector<double> w(n, 4096);
    if (kind == "equal") return w;
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> size(0, 1e11);
    for (auto& x : w) x = std::floor(size(rng));
    if (kind == "sorted") {
        std::sort(w.rbegin(), w.rend());
        std::fill(w.end() - static_cast<std::ptrdiff_t>(n / 100), w.end(), 0.0);
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    bool plain = false;
    std::vector<std::string> kinds{"equal", "random", "sorted"};
    size_t maxCount = 1000000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain") {
            plain = true;
        } else if (a == "--kind" && i + 1 < argc) {
            kinds = {argv[++i]};
        } else if (a == "--max" && i + 1 < argc) {
            maxCount = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: treemap [--plain] [--kind equal|random|sorted] [--max N]\n");
            return 2;
        }
    }
    const kiv::Rect in{0, 0, 1200, 720};
    std::printf("%-7s %9s %10s %11s %7s   (%s form, CPU time, best of 3)\n", "kind", "weights", "seconds",
                "ns/weight", "growth", plain ? "plain" : "running-values");
    for (const auto& kind : kinds) {
        if (kind != "equal" && kind != "random" && kind != "sorted") {
            std::fprintf(stderr, "treemap: unknown kind %s\n", kind.c_str());
            return 2;
        }
        double first = 0;
        for (size_t n = 125000; n <= maxCount; n *= 2) {
            auto w = weights(kind, n);
            double best = 1e300;
            size_t sink = 0;
            for (int round = 0; round < 3; ++round) {
                double start = cpuSeconds();
                auto out = plain ? kiv::test::referenceTreemap(w, in) : kiv::Treemap::layout(w, in);
                best = std::min(best, cpuSeconds() - start);
                sink += out.size();
            }
            double perWeight = best / static_cast<double>(n) * 1e9;
            if (first == 0) first = perWeight;
            std::printf("%-7s %9zu %10.4f %11.1f %6.2fx\n", kind.c_str(), n, best, perWeight, perWeight / first);
            if (sink != 3 * n) return 1;
        }
    }
    return 0;
}
