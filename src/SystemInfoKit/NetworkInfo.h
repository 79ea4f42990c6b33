// Download and upload rates between two samples, over every interface but loopback, with the
// primary interface and its kind; and the network-quality speed test.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Shell.h"
#include "SystemInfoKit/SystemSources.h"

namespace kiv {

struct NetworkRates {
    double downBytesPerSecond = 0;
    double upBytesPerSecond = 0;
    std::optional<std::string> interface;
    std::optional<std::string> interfaceKind;
    bool operator==(const NetworkRates&) const = default;
};

namespace NetworkCounters {
struct Totals {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};
// The byte counters of all interfaces but loopback, summed (wrapping); none when unreadable.
std::optional<Totals> read(const SystemSources& sources);
// The interface of the IPv4 default route with the lowest metric.
std::optional<std::string> primaryInterface(const SystemSources& sources);
// "Wi-Fi", "Ethernet", or the interface's own name.
std::string interfaceKind(const SystemSources& sources, const std::string& name);
}  // namespace NetworkCounters

class NetworkSampler {
public:
    explicit NetworkSampler(SystemSources sources = {}, Clock clock = systemClock())
        : sources_(std::move(sources)), clock_(std::move(clock)) {}

    // None on the first call, within 0.2 s of the previous one, or when the counters cannot be
    // read; every readable call becomes the base of the next.
    std::optional<NetworkRates> sample();

private:
    struct Reading {
        std::uint64_t down = 0;
        std::uint64_t up = 0;
        Date time;
    };
    SystemSources sources_;
    Clock clock_;
    std::mutex lock_;
    std::optional<Reading> last_;
};

struct SpeedTestResult {
    double downBitsPerSecond = 0;
    double upBitsPerSecond = 0;
    std::optional<double> responsiveness;
    bool operator==(const SpeedTestResult&) const = default;
};

namespace SpeedTest {
std::optional<SpeedTestResult> run(const Shell::Runner& shell);
std::optional<SpeedTestResult> parse(const std::string& text);
}  // namespace SpeedTest

}  // namespace kiv
