// Reads the process table as the menu-bar panel does, once, and prints the top ten.
//
//   kiv-bench-sysinfo memory   the ten applications holding the most memory
//   kiv-bench-sysinfo cpu      two processor samples back to back, then the ten busiest
#include <cstdio>
#include <cstring>

#include "SystemInfoKit/MemoryInfo.h"
#include "SystemInfoKit/ProcessorLoad.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "memory") == 0) {
        for (const auto& app : kiv::ProcessMemory::topApps(10))
            std::printf("%lld\t%d\t%s\n", static_cast<long long>(app.bytes), app.processCount, app.name.c_str());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "cpu") == 0) {
        kiv::ProcessCPUSampler sampler;
        sampler.top(10);
        for (const auto& p : sampler.top(10)) std::printf("%d\t%.3f\t%s\n", p.pid, p.share, p.name.c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: kiv-bench-sysinfo memory|cpu\n");
    return 2;
}
