// Measures one tree with DirectorySizer and prints "bytes files folders unreadable seconds", so the
// benchmark script can time it beside du and gdu as one whole program run.
#include <chrono>
#include <cstdio>

#include "FileSystemKit/DirectorySizer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiv-bench-sizer <folder>\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    kiv::SizeMeasurement m = kiv::DirectorySizer::measure(argv[1], false);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld %lld %lld %lld %.3f\n", static_cast<long long>(m.bytes), static_cast<long long>(m.files),
                static_cast<long long>(m.folders), static_cast<long long>(m.unreadableFolders), seconds);
    return 0;
}
