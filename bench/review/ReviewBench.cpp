// Times what the results summary and the review screen compute from a large result, against a
// plain copy of that result (the floor: the parts and tiles hold indices, so they should never
// cost what copying the items costs). The result is one category "files" without a section: a
// first group of half the items, then groups of 1 to 5, all drawn from the seed.
//
// Usage:
//   kiv-bench-review --items N [--seed S] [--dump]    times copy, sections and tiles (CPU seconds),
//                                                     then what the flow and the review compute
//                                                     (show, toggle, list.size, list.name, list.query;
//                                                     wall seconds, as the first name order shares its
//                                                     keys out among the processors), each the median
//                                                     of 5; or prints the items
//   kiv-bench-review --items N [--seed S] --list size|name [--query Q]
//                                                     prints the item column's rows: "# title\tstate"
//                                                     per group header, then item paths
//   kiv-bench-review --items N [--seed S] --titles FILE
//                                                     writes the first group's titles, one a line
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
#include "PlatformKit/NameOrder.h"
#include "ScanFlowUI/ResultFile.h"
#include "ScanFlowUI/ResultSections.h"
#include "ScanFlowUI/ResultTiles.h"
#include "ScanFlowUI/ResultsSummary.h"
#include "ScanFlowUI/ReviewPanel.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace {

using namespace kiv;

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: kiv-bench-review --items N [--seed S] [--dump]\n"
                 "       kiv-bench-review --items N [--seed S] --list size|name [--query Q]\n"
                 "       kiv-bench-review --items N [--seed S] --titles FILE\n"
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

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Median wall time of five turns of `turn`, each after an untimed `prepare`.
template <typename Prepare, typename Turn>
double median(Prepare&& prepare, Turn&& turn) {
    std::array<double, 5> times{};
    for (auto& t : times) {
        prepare();
        const double start = wallSeconds();
        turn();
        t = wallSeconds() - start;
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// The flow's main thread is this one; nothing the timed steps do posts to it.
class Inline final : public Scheduler {
public:
    void post(std::function<void()> job) override { job(); }
    void postAfter(Seconds, std::function<void()> job) override { job(); }
};

std::shared_ptr<ScanFlowModel> makeModel(const std::shared_ptr<Scheduler>& main) {
    return ScanFlowModel::make(
        Area::files, std::nullopt, FeatureServices{},
        [](const ScanContext&, const ProgressCallback&, CancellationFlag&) { return ScanResult{}; },
        [](const ItemsToClean&, const ProgressCallback&, CancellationFlag&) { return CleanReport{}; }, main);
}

void list(const ScanResult& result, ReviewSortOrder order, std::string_view query) {
    auto model = makeModel(std::make_shared<Inline>());
    model->show(result);
    ReviewTally tally;
    tally.recount(model->result(), model->selection());
    const platform::NameOrder names;
    ReviewRows rows(names);
    rows.update(model->result(), 0, query, order);
    const auto& c = model->result().categories[0];
    std::string out;
    for (const auto& r : rows.rows()) {
        const auto& g = c.groups[r.group];
        if (r.header)
            out += "# " + reviewText::groupTitle(g) + "\t" + std::string(reviewText::stateName(tally.group(0, r.group))) + "\n";
        else
            out += g.items[r.item].path + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// What the flow and the review compute: the model's show with the summary's tiles, the parts, the
// tick counts and the item column's first rows; one tick and what the screens then read; and the
// item column's rows by size, by name on a fresh result (its name keys made), and searched.
void timeReview(const ScanResult& result) {
    const auto main = std::make_shared<Inline>();
    const platform::NameOrder names;
    std::shared_ptr<ScanFlowModel> model;
    ScanResult copy;
    ReviewTally tally;
    std::printf("show %.6f\n", median([&] { model = makeModel(main), copy = result; }, [&] {
        model->show(std::move(copy));
        auto tiles = resultsSummary::tiles(model->result(), model->area());
        auto parts = sectioned(model->result());
        tally.recount(model->result(), model->selection());
        ReviewRows rows(names);
        rows.update(model->result(), 0, "", ReviewSortOrder::size);
    }));

    // A tick in the middle of the long first group.
    if (model->result().categories[0].groups.empty()) return;
    const auto& items = model->result().categories[0].groups[0].items;
    const ScanItem* item = &items[items.size() / 2];
    for (std::size_t i = items.size() / 2; item->isLocked() && i + 1 < items.size(); ++i) item = &items[i + 1];
    static volatile std::size_t sink;
    std::printf("toggle %.6f\n", median([] {}, [&] {
        model->toggle(*item);
        tally.ticked(0, 0, *item, model->isSelected(*item));
        sink = sink + tally.count() + static_cast<std::size_t>(tally.bytes()) + tally.needsAdministrator() +
               static_cast<std::size_t>(tally.category(0)) + static_cast<std::size_t>(tally.group(0, 0));
    }));

    ReviewRows rows(names);
    std::printf("list.size %.6f\n", median([] {}, [&] { rows.update(model->result(), 0, "", ReviewSortOrder::size); }));
    std::unique_ptr<ReviewRows> fresh;
    std::printf("list.name %.6f\n", median([&] { fresh = std::make_unique<ReviewRows>(names); },
                                           [&] { fresh->update(model->result(), 0, "", ReviewSortOrder::name); }));
    rows.update(model->result(), 0, "", ReviewSortOrder::name);
    std::printf("list.query %.6f\n", median([] {}, [&] { rows.update(model->result(), 0, "doc", ReviewSortOrder::name); }));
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
    std::optional<std::string> resultPath, titlesPath, query;
    std::optional<ReviewSortOrder> listing;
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
        } else if (a == "--list" && hasValue && (args[i + 1] == "size" || args[i + 1] == "name")) {
            listing = args[++i] == "name" ? ReviewSortOrder::name : ReviewSortOrder::size;
        } else if (a == "--query" && hasValue) {
            query = std::string(args[++i]);
        } else if (a == "--titles" && hasValue) {
            titlesPath = std::string(args[++i]);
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

    if (query && !listing) usage();
    if (resultPath) {
        if (!tiles || items || dumping || listing || titlesPath) usage();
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
    if (dumping + listing.has_value() + titlesPath.has_value() > 1) usage();
    if (dumping) {
        dump(result);
        return 0;
    }
    if (listing) {
        list(result, *listing, query.value_or(""));
        return 0;
    }
    if (titlesPath) {
        std::FILE* f = std::fopen(titlesPath->c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "kiv-bench-review: cannot write %s\n", titlesPath->c_str());
            return 1;
        }
        const auto& groups = result.categories.at(0).groups;
        if (!groups.empty())
            for (const auto& i : groups.front().items) std::fprintf(f, "%s\n", i.title.c_str());
        std::fclose(f);
        return 0;
    }
    std::printf("copy %.6f\n", median([&] { return ScanResult(result).categories; }));
    std::printf("sections %.6f\n", median([&] { return sectioned(result); }));
    std::printf("tiles %.6f\n", median([&] { return ResultTiles::make(result, 5, false); }));
    timeReview(result);
    return 0;
}
