// The results summary's numbers and words, so that its views only bind: where the header and the
// bento grid sit in a screen of a given size, which tiles are tall, where a tile's emblems go,
// which of a tile's items are ticked and what its clean button's tooltip says.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "CleanerCore/ScanResult.h"
#include "DesignSystem/Layout.h"
#include "DesignSystem/RoundedPolygon.h"
#include "DesignSystem/Treemap.h"
#include "ScanFlowUI/ItemIDSet.h"
#include "ScanFlowUI/ResultTiles.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv::resultsSummary {

// A tile's rectangle in the grid, and whether it takes (nearly) the grid's full height.
struct TileFrame {
    Rect frame;
    bool tall = false;
    bool operator==(const TileFrame&) const = default;
};

struct Metrics {
    // Everything in the header shrinks with screens lower than 720.
    double scale = 1;
    double titleToButton = 0;
    double titleTop = 0;
    // In screen coordinates; the tiles' frames are relative to its origin. A side that comes out
    // negative is 0.
    Rect grid;
    std::vector<TileFrame> tiles;
    bool operator==(const Metrics&) const = default;
};

// For a screen of `width` × `height` showing `tileCount` tiles. A grid without height shows none.
Metrics metrics(double width, double height, std::size_t tileCount);

// The Protection area counts items; every other area shows sizes.
bool countsItems(Area area);
// The summary's tiles of a result in an area.
std::vector<ResultTile> tiles(const ScanResult& result, Area area);

// What the summary needs of every item, read in one pass per result: each category's byte count
// (as ScanCategory::bytes), which listed items are locked (in result order), the whole result's
// byte count (kept within the 64-bit range, as the headline sums it) and its number of items.
struct Figures {
    std::vector<std::int64_t> categoryBytes;
    std::vector<char> locked;
    std::int64_t bytes = 0;
    std::size_t itemCount = 0;
};
Figures figures(const ScanResult& result);
// The tiles from those figures, equal to tiles(result, area).
std::vector<ResultTile> tiles(const ScanResult& result, Area area, const Figures& figures);

// Where a tile's Review opens the review. A section tile names its part; a part made for a
// category without a section names no section of the result, so that tile names its category.
struct ReviewTarget {
    std::optional<std::string> category;
    std::optional<std::string> section;
    bool operator==(const ReviewTarget&) const = default;
};
ReviewTarget reviewTarget(const ResultTile& tile, const ScanResult& result);

// The tile's items, in order, that are ticked and not locked: what its clean button hands over.
std::vector<const ScanItem*> tickedItems(const ResultTile& tile, const ScanResult& result, const ItemIDSet& selection);
std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const ItemIDSet& selection);
// The same from the listed items' ticks, as ScanFlowModel::ticks gives them.
std::vector<const ScanItem*> tickedItems(const ResultTile& tile, const ScanResult& result, const Ticks& ticks);
std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const Ticks& ticks);
// The same with the locked items taken from the result's figures, so that no item is read.
std::size_t tickedCount(const ResultTile& tile, const ScanResult& result, const Ticks& ticks, const Figures& figures);
// "Clean the 3 ticked items of this part".
std::string cleanHelp(std::string_view cleanTitle, std::size_t ticked);

// The emblems of a tile.
inline constexpr std::string_view fallbackSymbol = "doc";
struct Emblem {
    std::string symbol;
    Point centre;
    double size = 0;
    bool operator==(const Emblem&) const = default;
};
// Bottom to top: a small tile's one emblem in its top-right corner; a tall tile's cluster, the
// side emblems first and the main one last, drawn over them. An empty name draws "doc".
std::vector<Emblem> emblems(const ResultTile& tile, Size size, bool tall);

// The detail sentence shows in tall tiles and, whatever its size, in the lock tile.
bool showsDetail(const ResultTile& tile, bool tall);
// How wide the title may run in a tile of that width.
double titleWidth(Size size, bool tall);
double detailWidth(Size size);

}  // namespace kiv::resultsSummary
