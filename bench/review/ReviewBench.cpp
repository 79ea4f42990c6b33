// Times what the results summary and the review screen compute from a large result, against a
// plain copy of that result (the floor: the parts and tiles hold indices, so they should never
// cost what copying the items costs). The result is one category "files" without a section: a
// first group of half the items, then groups of 1 to 5, all drawn from the seed.
//
// Usage:
//   kiv-bench-review --items N [--seed S] [--dump]    times copy, sections and tiles (CPU seconds,
//                                                     median of 5), or prints the items
//   kiv-bench-review --result FILE --tiles [--counts-items]
//                                                     prints the tiles of a result file
//   kiv-bench-review --bento COUNT W H GAP            prints the bento rectangles
#include <time.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "ScanFlowUI/ResultFile.h"
#include "ScanFlowUI/ResultSections.h"
#include "ScanFlowUI/ResultTiles.h"

namespace {

using namespace kiv;

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: kiv-bench-review --items N [--seed S] [--dump]\n"
                 "       kiv-bench-review --result FILE --tiles [--counts-items]\n"
                 "       kiv-bench-review --bento COUNT W H GAP\n");
    std::exit(2);
}

template <typename T>
T integer(std::string_view text, T least) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least) {
        std::fprintf(stderr, "kiv-bench-review: not a valid number: %.*s\n", static_cast<int>(text.size()), text.data());
        std::exit(2);
    }
    return value;
}

double real(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!*text || *end || !std::isfinite(value)) {
        std::fprintf(stderr, "kiv-bench-review: not a valid number: %s\n", text);
        std::exit(2);
    }
    return value;
}

// splitmix64: the same items from the same seed on every machine and library.
struct Draw {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // From `low` to `high`, both included.
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + next() % (high - low + 1); }
};

constexpr std::array<const char*, 12> words = {"Report", "invoice", "IMG",     "Draft",   "budget", "Scan",
                                               "holiday", "MeetingNotes", "screenshot", "Thesis", "backup", "iMovie"};
constexpr std::array<const char*, 3> suffixes = {"", "_final", " copy"};
constexpr std::array<const char*, 8> extensions = {"pdf", "jpg", "docx", "mov", "zip", "txt", "png", "xlsx"};
constexpr SafetyLevel safeties[] = {SafetyLevel::safe, SafetyLevel::review, SafetyLevel::risky};

ScanResult generate(std::size_t n, std::uint64_t seed) {
    Draw draw{seed};
    ScanCategory files{"files", "Files", "doc.on.doc", "", {}, std::nullopt, std::nullopt};
    std::size_t made = 0;
    for (int k = 1; made < n; ++k) {
        const std::size_t size =
            k == 1 ? (n + 1) / 2 : std::min<std::size_t>(draw.between(1, 5), n - made);
        ScanGroup group{"group." + std::to_string(k), "Group " + std::to_string(k), std::nullopt, {}};
        group.items.reserve(size);
        for (std::size_t j = 0; j < size; ++j, ++made) {
            ScanItem item;
            item.title = std::string(words[draw.next() % words.size()]) + " " + std::to_string(draw.between(1, 99'999)) +
                         suffixes[draw.next() % suffixes.size()] + "." + extensions[draw.next() % extensions.size()];
            item.id = item.path = "/home/u/" + group.title + "/" + item.title;
            item.bytes = static_cast<std::int64_t>(draw.between(1, 1'000'000'000));
            item.safety = safeties[made % 3];
            if ((made + 1) % 50 == 0) item.flags = ItemFlags{ItemFlags::locked};
            group.items.push_back(std::move(item));
        }
        files.groups.push_back(std::move(group));
    }
    return {{std::move(files)}, now()};
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Median of five turns; what a turn made is dropped outside the timing.
template <typename F>
double median(F&& turn) {
    std::array<double, 5> times{};
    for (auto& t : times) {
        const double start = cpuSeconds();
        auto made = turn();
        t = cpuSeconds() - start;
        static volatile std::size_t sink;
        sink = sink + made.size();
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

void dump(const ScanResult& result) {
    for (const auto& c : result.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                std::printf("%s\t%s\t%s\t%lld\t%s\t%d\n", g.title.c_str(), i.path.c_str(), i.title.c_str(),
                            static_cast<long long>(i.bytes), std::string(safety::name(i.safety)).c_str(),
                            i.isLocked() ? 1 : 0);
}

void printTiles(const ScanResult& result, bool countsItems) {
    for (const auto& t : ResultTiles::make(result, ResultTiles::limit, countsItems)) {
        std::string symbols;
        for (const auto& s : t.symbols) symbols += (symbols.empty() ? "" : ",") + s;
        std::printf("%s\t%s\t%zu\t%s\t%s\t%s\n", t.id.c_str(), t.title.c_str(), t.itemCount, symbols.c_str(),
                    t.section.value_or("-").c_str(), t.category.value_or("-").c_str());
    }
}

// The shortest text that reads back as the same number: 100, not 100.000000.
std::string number(double v) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) usage();

    if (args[0] == "--bento") {
        if (args.size() != 5) usage();
        const int count = integer<int>(args[1], INT32_MIN);
        const Size in{real(argv[3]), real(argv[4])};
        for (const auto& r : BentoLayout::frames(count, in, real(argv[5])))
            std::printf("%s %s %s %s\n", number(r.x).c_str(), number(r.y).c_str(), number(r.width).c_str(),
                        number(r.height).c_str());
        return 0;
    }

    std::optional<std::size_t> items;
    std::uint64_t seed = 1;
    std::optional<std::string> resultPath;
    bool dumping = false, tiles = false, countsItems = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--items" && hasValue) {
            items = integer<std::size_t>(args[++i], 0);
        } else if (a == "--seed" && hasValue) {
            seed = integer<std::uint64_t>(args[++i], 0);
        } else if (a == "--result" && hasValue) {
            resultPath = std::string(args[++i]);
        } else if (a == "--dump") {
            dumping = true;
        } else if (a == "--tiles") {
            tiles = true;
        } else if (a == "--counts-items") {
            countsItems = true;
        } else {
            usage();
        }
    }

    if (resultPath) {
        if (!tiles || items || dumping) usage();
        try {
            printTiles(resultFile::read(*resultPath, now()), countsItems);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kiv-bench-review: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (!items || tiles || countsItems) usage();

    const ScanResult result = generate(*items, seed);
    if (dumping) {
        dump(result);
        return 0;
    }
    std::printf("copy %.6f\n", median([&] { return ScanResult(result).categories; }));
    std::printf("sections %.6f\n", median([&] { return sectioned(result); }));
    std::printf("tiles %.6f\n", median([&] { return ResultTiles::make(result, 5, false); }));
    return 0;
}
