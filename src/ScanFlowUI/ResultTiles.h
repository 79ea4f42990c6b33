// The results summary's tiles: which of a result's parts and categories get one of the at most
// five bento tiles, what each says and stands for, and where each sits. Tiles name categories by
// index, like the parts they come from, so they are cheap to rebuild on every redraw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanResult.h"
#include "DesignSystem/Layout.h"
#include "DesignSystem/Treemap.h"
#include "ScanFlowUI/ResultSections.h"

namespace kiv {

struct ResultTile {
    // "section." + part id, "category." + category id, or "locked".
    std::string id;
    std::string title;
    std::string detail;
    // Emblems, the first largest; at most three.
    std::vector<std::string> symbols;
    // The categories whose items the tile stands for, in order; none for the lock tile.
    CategoryIndices categories;
    std::size_t itemCount = 0;
    std::optional<std::string> section;
    // A category tile's category; the first locked category for the lock tile.
    std::optional<std::string> category;
    bool isLock = false;

    std::vector<const ScanItem*> items(const ScanResult& result) const { return itemsOf(result, categories); }
    // Tiles are told apart by what they show at a glance: id, title and number of items only.
    bool operator==(const ResultTile& other) const {
        return id == other.id && title == other.title && itemCount == other.itemCount;
    }
};

namespace ResultTiles {

// How many tiles the summary asks for.
inline constexpr int limit = 5;

// At most `limit` tiles in display order, the lock tile (if any) last. `countsItems` makes every
// headline count items instead of bytes. A negative limit gives no tiles.
std::vector<ResultTile> make(const ScanResult& result, int limit, bool countsItems);
// The same with each category's byte count (ScanCategory::bytes, in result order) already made,
// so that no item is read again.
std::vector<ResultTile> make(const ScanResult& result, int limit, bool countsItems,
                             const std::vector<std::int64_t>& categoryBytes);

// "Title: 3 items" below 1 byte, else "1.2 GB of Title found" (no second "found").
std::string headline(std::int64_t bytes, std::int64_t count, std::string_view of);

}  // namespace ResultTiles

namespace BentoLayout {

// The tiles' rectangles in tile order, origin top-left, y downwards: a full-height left column
// and a two-by-two block on the right; at most five. None for no tiles, an empty area, or an area
// too small to leave the tiles any size after the gaps.
std::vector<Rect> frames(int count, Size in, double gap);

}  // namespace BentoLayout

}  // namespace kiv
