/*
 * Turns the last scan's result and the flow's current selection into five tiles of words, checkbox
 * state and review target, and supplies the start page, the Trash question and the screen
 * measurements. A SummaryTiles first matches the scan's junk and leftover items to the flow's own
 * by id and keeps pointers to them. Its tiles() then hands those lists to one builder per tile,
 * which reads sizes and ticks afresh on each call. The pointers hold only as long as the flow's
 * result, so a new result needs a new SummaryTiles before tiles() is called again.
 */
#include "SmartScanFeature/SmartScanSummary.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "CleanerCore/Bytes.h"
#include "JunkEngine/JunkEngine.h"

namespace kiv {

namespace {

using Preset = SmartScanModel::Preset;
using Review = SummaryTile::Review;

constexpr std::string_view dash = "–";
// Shown when a part is absent from the result. A part that ran and found nothing is present but
// empty, and gets other words.
constexpr std::string_view turnedOff = "Turned off in Settings";

// Adds a bare "s" at the end, so only words with a regular plural fit: 1 gives "1 task", while 0
// gives "0 tasks" and 2 gives "2 suspicious items".
std::string plural(std::int64_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The part's items that the flow still holds, in the flow's order.
std::vector<const ScanItem*> stillInFlow(const std::optional<ScanResult>& part, const ScanResult& flow) {
    std::vector<const ScanItem*> out;
    if (!part) return out;
    // The ids are views into `part`, which outlives this call. The returned pointers go into
    // `flow` instead, because the selection is asked about the flow's own items.
    std::unordered_set<std::string_view> ids;
    for (const auto& c : part->categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items) ids.insert(i.id);
    if (ids.empty()) return out;
    for (const auto& c : flow.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (ids.contains(i.id)) out.push_back(&i);
    return out;
}

struct Amounts {
    std::int64_t total = 0;
    std::int64_t ticked = 0;
};

// With `ticked` false the selection isn't asked and a.ticked stays 0, which then doesn't mean that
// nothing is ticked.
Amounts amounts(const std::vector<const ScanItem*>& items, const ScanFlowModel& flow, bool ticked) {
    Amounts a;
    for (const ScanItem* i : items) a.total += i->bytes;
    if (ticked) a.ticked = flow.selectedBytes(std::span<const ScanItem* const>(items));
    return a;
}

// An empty list leaves both state and items unset, which is how a tile goes without a checkbox.
// This takes the list over, so a builder must finish reading its items before handing them on.
void setItems(SummaryTile& tile, std::vector<const ScanItem*> items, const ScanFlowModel& flow) {
    if (items.empty()) return;
    tile.state = flow.state(std::span<const ScanItem* const>(items));
    tile.items = std::move(items);
}

void texts(SummaryTile& tile, std::string status, std::string sub) {
    tile.status = std::move(status);
    tile.sub = std::move(sub);
}

// Gives the category the review panel should open at, or none when no category qualifies. With
// `skipEmpty` false the first one is taken even if it holds nothing.
std::optional<std::string> firstCategory(const ScanResult& result, bool skipEmpty) {
    for (const auto& c : result.categories)
        if (!skipEmpty || !c.isEmpty()) return c.id;
    return std::nullopt;
}

SummaryTile cleanup(const std::optional<SmartScanResult>& s, std::vector<const ScanItem*> items,
                    const ScanFlowModel& flow) {
    SummaryTile t{Area::cleanup, "Cleanup"};
    // Null when there is no summary or the junk check didn't run. The words need this apart from
    // `items`, which is empty in those cases and also when the check ran but the flow holds none
    // of its junk.
    const ScanResult* junk = s && s->junk ? &*s->junk : nullptr;
    const Amounts a = amounts(items, flow, true);
    if (!junk) texts(t, std::string(dash), std::string(turnedOff));
    else if (items.empty()) texts(t, "No junk", "found");
    else {
        const std::string status = Bytes::string(a.total) + " of junk";
        // The status gives all the junk and the line below says how much of it is ticked: of 300
        // bytes, 0 ticked reads "none ticked", 100 names the ticked amount, and 300 reads just "to
        // clean".
        if (a.ticked == 0) texts(t, status, "none ticked");
        else if (a.ticked < a.total) texts(t, status, Bytes::string(a.ticked) + " ticked to clean");
        else texts(t, status, "to clean");
    }
    setItems(t, std::move(items), flow);
    if (junk) t.review = Review{Review::Kind::reviewPanel, firstCategory(*junk, true)};
    return t;
}

SummaryTile protection(const std::optional<SmartScanResult>& s) {
    SummaryTile t{Area::protection, "Protection"};
    if (!s || !s->threats) {
        texts(t, std::string(dash), std::string(turnedOff));
        return t;
    }
    t.review = Review{Review::Kind::finding, std::nullopt, SmartScanFinding::threats};
    // Threats come first: suspicious items are counted only when there are no threats. With 0
    // threats and 2 suspicious items the tile says "No threats", "2 suspicious items to look at";
    // with 1 threat the suspicious ones go unmentioned.
    const std::int64_t n = s->threatCount();
    if (n >= 1) {
        texts(t, plural(n, "threat"), "to remove");
        return t;
    }
    const auto& categories = s->threats->categories;
    const auto suspicious = std::find_if(categories.begin(), categories.end(),
                                         [](const ScanCategory& c) { return c.id == "suspicious"; });
    std::int64_t m = 0;
    if (suspicious != categories.end())
        for (const auto& g : suspicious->groups) m += static_cast<std::int64_t>(g.items.size());
    if (m >= 1) texts(t, "No threats", plural(m, "suspicious item") + " to look at");
    else texts(t, "No threats", "found");
    return t;
}

SummaryTile speed(const std::optional<SmartScanResult>& s) {
    SummaryTile t{Area::speed, "Speed"};
    // Set before the result is looked at, so the tile leads to the Speed area even when the check
    // was off. The finding only fills the place before the area; a review of kind `area` doesn't
    // use it.
    t.review = Review{Review::Kind::area, std::nullopt, SmartScanFinding::leftovers, Area::speed};
    if (!s || !s->speedTasks) texts(t, std::string(dash), std::string(turnedOff));
    else if (s->speedTasks->empty()) texts(t, "Up to date", "nothing to run");
    else texts(t, plural(static_cast<std::int64_t>(s->speedTasks->size()), "task"), "to run");
    return t;
}

// Joins two checks that can be on or off separately: leftovers, and app updates. Only leftovers
// have items to tick, while updates add words and a review target. "Turned off" needs both to be
// absent.
SummaryTile apps(const std::optional<SmartScanResult>& s, std::vector<const ScanItem*> items,
                 const ScanFlowModel& flow) {
    SummaryTile t{Area::applications, "Apps"};
    const ScanResult* leftovers = s && s->leftovers ? &*s->leftovers : nullptr;
    const std::int64_t total = amounts(items, flow, false).total;
    const bool hasUpdates = s && s->updates;
    const std::int64_t g = hasUpdates ? static_cast<std::int64_t>(s->updates->size()) : 0;
    if (!leftovers && !hasUpdates) texts(t, std::string(dash), std::string(turnedOff));
    else if (total < 1) {
        // With no leftovers, updates take over the status, so 3 of them read "3 app updates", "to
        // install". The claim that apps are up to date is made only if the update check ran.
        if (g >= 1) texts(t, plural(g, "app update"), "to install");
        else if (hasUpdates) texts(t, "No leftovers", "and your apps are up to date");
        else texts(t, "No leftovers", "found");
    } else {
        const std::string status = Bytes::string(total) + " of leftovers";
        if (g == 0) texts(t, status, "to remove");
        else texts(t, status, "to remove, and " + plural(g, "update") + " to install");
    }
    if (leftovers || hasUpdates) {
        // Leftover items open the review panel. Otherwise the tile opens a finding: updates if
        // there are some, else leftovers. `items` can be non-empty only if the summary it was
        // built from had leftovers, so tiles() must get that same summary for *leftovers to be
        // valid. This must also stay ahead of setItems, which empties the list.
        if (!items.empty())
            t.review = Review{Review::Kind::reviewPanel, firstCategory(*leftovers, false)};
        else
            t.review = Review{Review::Kind::finding, std::nullopt,
                              g >= 1 ? SmartScanFinding::updates : SmartScanFinding::leftovers};
    }
    setItems(t, std::move(items), flow);
    return t;
}

// Large files get no items and so no checkbox: the tile only leads to the Files area.
SummaryTile files(const std::optional<SmartScanResult>& s) {
    SummaryTile t{Area::files, "Files"};
    if (!s || !s->files) {
        texts(t, std::string(dash), std::string(turnedOff));
        return t;
    }
    t.review = Review{Review::Kind::area, std::nullopt, SmartScanFinding::leftovers, Area::files};
    const std::int64_t bytes = s->files->bytes();
    if (bytes < 1) texts(t, "No large files", "found");
    else texts(t, Bytes::string(bytes) + " of large files", "to look at");
    return t;
}

}  // namespace

namespace smartScanText {

// Only the subtitle depends on the preset; the macOS version only picks the gauge symbol.
StartText start(Preset preset, int macOSMajorVersion) {
    std::string subtitle;
    switch (preset) {
        case Preset::mine:
            subtitle = "The checks chosen in Settings: junk, leftovers, speed, large files, malware and app updates.";
            break;
        case Preset::quick: subtitle = "Only junk: caches, logs and other files your Mac makes again by itself."; break;
        case Preset::security:
            subtitle = "A quick malware check of background programs, apps and browser extensions.";
            break;
        case Preset::tuneUp: subtitle = "Speed, leftovers of removed apps and app updates."; break;
    }
    return StartText{"sparkles",
                     "Smart Scan",
                     std::move(subtitle),
                     "Scan",
                     {{"trash", "Junk and leftovers"},
                      {std::string(area::gaugeSymbol(macOSMajorVersion)), "Speed and maintenance"},
                      {"shield.lefthalf.filled", "Malware and app updates"}},
                     {"Only what is safe to remove is ticked", "Large files and duplicates are listed, never ticked",
                      "You see everything before anything is removed"}};
}

bool emptiesTrash(const ScanItem& item) {
    return item.ruleID == "junk.trash" || item.ruleID == JunkEngine::externalTrashRuleID;
}

// Counts the Trash items so that the question can name the number: 3 of them give "The 3 items in
// it cannot be put back."
std::optional<std::string> trashQuestion(const std::vector<ScanItem>& items) {
    const auto n = std::count_if(items.begin(), items.end(), emptiesTrash);
    if (n == 0) return std::nullopt;
    return "Empty the Trash too? The " + plural(n, "item") + " in it cannot be put back.";
}

std::string headline(bool hasSummary) {
    return hasSummary ? "Your Mac is checked. Here is what we found:" : "Putting your results together…";
}

}  // namespace smartScanText

std::string_view checkboxValue(TriState state) {
    switch (state) {
        case TriState::on: return "ticked";
        case TriState::off: return "not ticked";
        case TriState::mixed: return "partly ticked";
    }
    // Reached only by a value outside the enum.
    return "not ticked";
}

// Without a summary both lists stay empty, so no tile gets a checkbox.
SummaryTiles::SummaryTiles(const std::optional<SmartScanResult>& summary, const ScanResult& flowResult) {
    if (!summary) return;
    junk_ = stillInFlow(summary->junk, flowResult);
    leftovers_ = stillInFlow(summary->leftovers, flowResult);
}

const std::vector<const ScanItem*>* SummaryTiles::checkboxItems(std::size_t index) const {
    // 0 and 3 are the places of Cleanup and Apps in the list that tiles() builds; a change of
    // order there must be made here too. An empty list gives null, in step with setItems.
    const auto* items = index == 0 ? &junk_ : index == 3 ? &leftovers_ : nullptr;
    return items && !items->empty() ? items : nullptr;
}

std::vector<SummaryTile> SummaryTiles::tiles(const std::optional<SmartScanResult>& summary,
                                             const ScanFlowModel& flow) const {
    std::vector<SummaryTile> tiles{cleanup(summary, junk_, flow), protection(summary), speed(summary),
                                   apps(summary, leftovers_, flow), files(summary)};
    // Without a summary the builders would say "Turned off in Settings", which isn't known yet, so
    // the words of all the tiles are replaced.
    if (!summary)
        for (auto& t : tiles) texts(t, std::string(dash), " ");
    return tiles;
}

SummaryLayout SummaryLayout::make(double w, double h) {
    SummaryLayout l;
    l.contentWidth = w - 61;
    // Tiles take up height first, between 150 and 230, and the header gets the rest, between 120
    // and 164. At h = 600 the tiles are 170 and the header 600 - 96 - 340 = 164; at h = 540 they
    // are 150 and 144. Below 516 both are at their minimum and no longer fit in h.
    l.tileHeight = std::max(std::min((h - 260) / 2, 230.0), 150.0);
    l.headerHeight = std::min(std::max(h - 96 - 2 * l.tileHeight, 120.0), 164.0);
    // Three tiles leave two gaps of 16 and two tiles leave one: a width of 1000 gives 939 of
    // content, then about 302.3 and 461.5 per tile.
    l.firstRowTileWidth = (l.contentWidth - 32) / 3;
    l.secondRowTileWidth = (l.contentWidth - 16) / 2;
    // Moves with the header: 89 at the full 164, about 78 at 144.
    l.headlineTop = 90 * l.headerHeight / 164 - 1;
    return l;
}

}  // namespace kiv
