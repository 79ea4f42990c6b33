/*
 * Turns a scan result, its ticks and a screen size into the numbers and strings the results
 * summary draws. ResultTiles::make chooses the tiles and BentoLayout::frames places them; the
 * functions here add scaling, emblem positions, tick counts and review targets. Listed items are
 * addressed by one running position that goes through categories, groups and items in result
 * order. figures fills its lock flags in that order and firstPositions computes where each
 * category begins, so ticks, flags and items line up only while they come from the same result.
 */
#include "ScanFlowUI/ResultsSummary.h"

#include <algorithm>

#include "ScanFlowUI/ByteSum.h"

namespace kiv::resultsSummary {

namespace {
// The header's measures are made for a screen 720 high.
constexpr double designHeight = 720;
// The grid starts at this share of the height, kept between these two offsets.
constexpr double gridTopShare = 0.39;
// std::clamp needs this to be no greater than Layout::tileGridTop, the other bound of the grid's
// top.
constexpr double gridTopMinimum = 230;
// A rectangle taller than this share of the grid is a full-height tile.
constexpr double tallShare = 0.75;
// The tall tile's cluster: its centre as shares of the tile, and how far the side emblems may
// stand from it.
constexpr double clusterX = 0.5, clusterY = 0.574;
constexpr double clusterGap = 8, clusterMaximumOffset = 108;
constexpr double detailMaximumWidth = 303;
}  // namespace

// Scale drops on screens lower than 720 and stays 1 above, so a height of 540 gives 0.75. The
// grid's top follows the height only between its bounds: at 540 the share gives 210.6, which is
// raised to 230.
Metrics metrics(double width, double height, std::size_t tileCount) {
    Metrics m;
    m.scale = std::min(height / designHeight, 1.0);
    m.titleToButton = Layout::resultsTitleToButton * m.scale;
    m.titleTop = Layout::resultsTitleTop * m.scale;
    const double top = std::clamp(gridTopShare * height, gridTopMinimum, Layout::tileGridTop);
    m.grid = {Layout::tileGridLeading, top,
              std::max(0.0, width - Layout::tileGridLeading - Layout::tileGridTrailing),
              std::max(0.0, height - top - Layout::tileGridBottom)};
    const Size grid{m.grid.width, m.grid.height};
    // The cut to the limit happens in std::size_t, before the cast, so a huge count cannot wrap to
    // a negative int.
    const auto count = static_cast<int>(std::min<std::size_t>(tileCount, ResultTiles::limit));
    for (const Rect& r : BentoLayout::frames(count, grid, Layout::tileGap))
        m.tiles.push_back({r, r.height > tallShare * grid.height});
    return m;
}

bool countsItems(Area area) { return area == Area::protection; }

std::vector<ResultTile> tiles(const ScanResult& result, Area area) {
    return ResultTiles::make(result, ResultTiles::limit, countsItems(area));
}

// Goes over the groups twice: first only to add up their sizes, so that locked is reserved once,
// then to read the items. The flags are appended in the listed order by which tickedCount indexes
// them.
Figures figures(const ScanResult& result) {
    Figures f;
    f.categoryBytes.reserve(result.categories.size());
    for (const auto& c : result.categories)
        for (const auto& g : c.groups) f.itemCount += g.items.size();
    f.locked.reserve(f.itemCount);
    for (const auto& c : result.categories) {
        std::int64_t category = 0;
        for (const auto& g : c.groups)
            for (const auto& i : g.items) {
                category += i.bytes;
                f.bytes = addBytes(f.bytes, i.bytes);
                f.locked.push_back(i.isLocked());
            }
        f.categoryBytes.push_back(category);
    }
    return f;
}

std::vector<ResultTile> tiles(const ScanResult& result, Area area, const Figures& figures) {
    return ResultTiles::make(result, ResultTiles::limit, countsItems(area), figures.categoryBytes);
}

// A section tile standing for a single category without a section is redirected to that category;
// .at throws if the index lies outside this result. Any other tile passes on its own two fields
// unchanged.
ReviewTarget reviewTarget(const ResultTile& tile, const ScanResult& result) {
    if (tile.section && tile.categories.size() == 1) {
        const ScanCategory& only = result.categories.at(tile.categories.front());
        if (!only.section) return {only.id, std::nullopt};
    }
    return {tile.category, tile.section};
}

std::vector<const ScanItem*> tickedItems(const ResultTile& tile, const ScanResult& result, const ItemIDSet& selection) {
    return tickedItems(tile, result, ticksOf(result, selection));
}

std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const ItemIDSet& selection) {
    return tickedCount(tile, result, ticksOf(result, selection));
}

namespace {
// Where each category's items start among the listed items, and where the last one ends.
std::vector<std::size_t> firstPositions(const ScanResult& result) {
    // One more entry than categories, so first[c + 1] is the end of category c. Categories of 2, 0
    // and 3 items give 0, 2, 2, 5.
    std::vector<std::size_t> first(result.categories.size() + 1, 0);
    for (std::size_t c = 0; c < result.categories.size(); ++c) {
        first[c + 1] = first[c];
        for (const auto& g : result.categories[c].groups) first[c + 1] += g.items.size();
    }
    return first;
}

// Calls visit(item, ticked) for the items of the tile's categories, in the tile's order.
template <typename Visit>
void visitTicks(const ResultTile& tile, const ScanResult& result, const Ticks& ticks, Visit visit) {
    const auto first = firstPositions(result);
    for (auto c : tile.categories) {
        std::size_t p = first.at(c);
        for (const auto& g : result.categories.at(c).groups)
            for (const auto& item : g.items) {
                // A position past the end of ticks counts as not ticked, so a shorter list is
                // accepted.
                visit(item, p < ticks.size() && ticks[p]);
                ++p;
            }
    }
}
}  // namespace

std::vector<const ScanItem*> tickedItems(const ResultTile& tile, const ScanResult& result, const Ticks& ticks) {
    std::vector<const ScanItem*> ticked;
    visitTicks(tile, result, ticks, [&](const ScanItem& item, bool on) {
        if (on && !item.isLocked()) ticked.push_back(&item);
    });
    return ticked;
}

std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const Ticks& ticks) {
    std::size_t n = 0;
    visitTicks(tile, result, ticks, [&](const ScanItem& item, bool on) { n += on && !item.isLocked(); });
    return n;
}

std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const Ticks& ticks, const Figures& figures) {
    const auto first = firstPositions(result);
    std::size_t n = 0;
    for (auto c : tile.categories) {
        // The smallest of the three ends keeps both lookups within range; items beyond it are not
        // counted, as in visitTicks for missing ticks.
        const std::size_t end = std::min({first.at(c + 1), ticks.size(), figures.locked.size()});
        for (std::size_t p = first.at(c); p < end; ++p) n += ticks[p] && !figures.locked[p];
    }
    return n;
}

std::string cleanHelp(std::string_view cleanTitle, std::size_t ticked) {
    return std::string(cleanTitle) + " the " + std::to_string(ticked) + " ticked item" + (ticked == 1 ? "" : "s") +
           " of this part";
}

std::vector<Emblem> emblems(const ResultTile& tile, Size size, bool tall) {
    // A category that names no symbol has none.
    auto symbol = [&](std::size_t i) {
        return i < tile.symbols.size() && !tile.symbols[i].empty() ? tile.symbols[i] : std::string(fallbackSymbol);
    };
    const double small = Layout::tileIcon;
    if (!tall)
        return {{symbol(0), {size.width - Layout::tileTopPadding - small / 2, Layout::tileTopPadding + small / 2}, small}};
    const Point centre{clusterX * size.width, clusterY * size.height};
    // Leaves clusterGap between a side emblem's outer edge and the tile's edge: with a 40-wide
    // icon, a 200-wide tile would give 100 - 20 - 8 = 72. From a width of 272 on, the limit of 108
    // holds.
    const double d = std::min(0.5 * size.width - small / 2 - clusterGap, clusterMaximumOffset);
    std::vector<Emblem> out;
    if (tile.symbols.size() >= 2) out.push_back({symbol(1), {centre.x - d, centre.y}, small});
    if (tile.symbols.size() >= 3) out.push_back({symbol(2), {centre.x + d, centre.y}, small});
    out.push_back({symbol(0), centre, Layout::tileHeroIcon});
    return out;
}

bool showsDetail(const ResultTile& tile, bool tall) { return tall || tile.isLock; }

double titleWidth(Size size, bool tall) {
    const double room = std::max(0.0, size.width - Layout::tileTextLeading - Layout::tilePadding);
    return tall ? room : std::min(room, Layout::tileTitleWidth);
}

double detailWidth(Size size) {
    return std::min(std::max(0.0, size.width - Layout::tileTextLeading - Layout::tilePadding), detailMaximumWidth);
}

}  // namespace kiv::resultsSummary
