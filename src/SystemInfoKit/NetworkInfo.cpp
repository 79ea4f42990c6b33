/*
 * Measures network traffic and runs the speed test command. NetworkCounters adds up the byte
 * counters of the interfaces except loopback, and finds the default route's interface and its
 * kind. NetworkSampler keeps the last totals in last_, guarded by lock_, and turns the difference
 * between two calls into rates, so a first call can only store a reading. SpeedTest stands apart:
 * it runs a command and parses its JSON answer.
 */
#include "SystemInfoKit/NetworkInfo.h"

#include <sys/stat.h>

#include <climits>

#include "CleanerCore/Json.h"
#include "SystemInfoKit/KernelText.h"

namespace kiv {

namespace NetworkCounters {

namespace {
constexpr unsigned loopbackFlag = 0x8;  // IFF_LOOPBACK

bool isLoopback(const SystemSources& sources, std::string_view name) {
    auto flags = kerneltext::read(sources.sys + "/class/net/" + std::string(name) + "/flags");
    // An interface whose flags can't be read or parsed counts as ordinary, so its traffic stays in
    // the totals.
    if (!flags) return false;
    try {
        // The file holds hexadecimal text: "0x9" has bit 0x8 set and means loopback, "0x1003" does
        // not. stoul throws when there is no number.
        return (std::stoul(*flags, nullptr, 16) & loopbackFlag) != 0;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

std::optional<Totals> read(const SystemSources& sources) {
    auto text = kerneltext::read(sources.proc + "/net/dev");
    if (!text) return std::nullopt;
    Totals t;
    bool any = false;
    for (auto line : kerneltext::lines(*text)) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;  // the two heading lines
        auto name = kerneltext::fields(line.substr(0, colon));
        if (name.size() != 1) continue;
        auto f = kerneltext::fields(line.substr(colon + 1));
        // Eight receive columns come before the send columns, so received bytes are field 0 and
        // sent bytes field 8.
        if (f.size() < 9) continue;
        auto received = kerneltext::unsignedNumber(f[0]), sent = kerneltext::unsignedNumber(f[8]);
        if (!received || !sent) continue;
        // Set before the loopback check, so a machine with only loopback gives totals of zero
        // rather than none.
        any = true;
        if (isLoopback(sources, name[0])) continue;
        t.received += *received;
        t.sent += *sent;
    }
    if (!any) return std::nullopt;
    return t;
}

std::optional<std::string> primaryInterface(const SystemSources& sources) {
    auto text = kerneltext::read(sources.proc + "/net/route");
    if (!text) return std::nullopt;
    std::optional<std::string> best;
    std::uint64_t bestMetric = 0;
    bool heading = true;
    for (auto line : kerneltext::lines(*text)) {
        if (heading) {
            heading = false;
            continue;
        }
        auto f = kerneltext::fields(line);
        // The columns used are interface 0, destination 1, flags 3, metric 6 and mask 7. Flags are
        // hexadecimal, the metric decimal.
        if (f.size() < 8) continue;
        // Destination and mask 0: the default route; flag 1 (RTF_UP): in use.
        if (f[1] != "00000000" || f[7] != "00000000") continue;
        unsigned long flags = 0;
        try {
            flags = std::stoul(std::string(f[3]), nullptr, 16);
        } catch (const std::exception&) {
            continue;
        }
        if (!(flags & 0x1)) continue;
        auto metric = kerneltext::unsignedNumber(f[6]);
        if (!metric) continue;
        // The lowest metric wins, as in the kernel's own choice; on a tie the route listed first
        // stays.
        if (!best || *metric < bestMetric) {
            best = std::string(f[0]);
            bestMetric = *metric;
        }
    }
    return best;
}

std::string interfaceKind(const SystemSources& sources, const std::string& name) {
    const std::string folder = sources.sys + "/class/net/" + name;
    struct stat st;
    // Checked before the type, because Wi-Fi interfaces usually report the Ethernet type 1 as
    // well.
    if (::stat((folder + "/wireless").c_str(), &st) == 0 || ::stat((folder + "/phy80211").c_str(), &st) == 0)
        return "Wi-Fi";
    auto type = kerneltext::read(folder + "/type");
    if (type && kerneltext::unsignedNumber(*type) == 1u) return "Ethernet";  // ARPHRD_ETHER
    return name;
}

}  // namespace NetworkCounters

std::optional<NetworkRates> NetworkSampler::sample() {
    auto counters = NetworkCounters::read(sources_);
    if (!counters) return std::nullopt;
    Date now = clock_();
    std::optional<Reading> previous;
    {
        // The lock covers just the exchange of readings; files are read outside it.
        std::lock_guard guard(lock_);
        previous = last_;
        // Stored even when this call returns none below, so the next interval starts here. Callers
        // need more than 0.2 s between calls to get rates.
        last_ = Reading{counters->received, counters->sent, now};
    }
    if (!previous) return std::nullopt;
    double elapsed = (now - previous->time).count();
    // A very short interval would inflate the rates, and a clock set back would make them
    // negative.
    if (elapsed <= 0.2) return std::nullopt;
    NetworkRates rates;
    // Totals can drop when an interface disappears; the unsigned difference would then wrap to a
    // huge number, so the rate keeps its default. Growth from 1000000 to 3000000 in 2 s gives
    // 1000000 per second.
    if (counters->received >= previous->down)
        rates.downBytesPerSecond = static_cast<double>(counters->received - previous->down) / elapsed;
    if (counters->sent >= previous->up) rates.upBytesPerSecond = static_cast<double>(counters->sent - previous->up) / elapsed;
    rates.interface = NetworkCounters::primaryInterface(sources_);
    if (rates.interface) rates.interfaceKind = NetworkCounters::interfaceKind(sources_, *rates.interface);
    return rates;
}

namespace SpeedTest {

std::optional<SpeedTestResult> run(const Shell::Runner& shell) {
    auto out = shell("/usr/bin/networkQuality", {"-c"});
    if (!out.succeeded()) return std::nullopt;
    return parse(out.text);
}

std::optional<SpeedTestResult> parse(const std::string& text) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    auto down = root.find("dl_throughput"), up = root.find("ul_throughput");
    // Both throughputs are required as numbers; responsiveness is optional and stays absent if
    // missing or not a number.
    if (down == root.end() || up == root.end() || !down->is_number() || !up->is_number()) return std::nullopt;
    SpeedTestResult r{down->get<double>(), up->get<double>(), std::nullopt};
    if (auto resp = root.find("responsiveness"); resp != root.end() && resp->is_number()) r.responsiveness = resp->get<double>();
    return r;
}

}  // namespace SpeedTest

}  // namespace kiv
