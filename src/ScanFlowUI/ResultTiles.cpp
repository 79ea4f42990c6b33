/*
 * Sums up a result as a short list of tiles and, separately, computes the rectangles for a given
 * number of tiles. The tile list starts with sections when a category names one, otherwise with
 * categories by size, and a lock tile comes last if there is room. Category sizes are worked out
 * once and passed down, so ranking and headlines need not add up the items again.
 */
#include "ScanFlowUI/ResultTiles.h"

#include <algorithm>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

using Sizes = std::vector<std::int64_t>;

// The size table needs one entry per category of the result, because it is indexed by the
// category's place in it.
ResultTile categoryTile(const ScanResult& result, const Sizes& sizes, std::size_t c, bool countsItems) {
    const auto& category = result.categories[c];
    ResultTile tile;
    tile.id = "category." + category.id;
    tile.categories = {c};
    tile.itemCount = itemCountOf(result, tile.categories);
    // Passing zero bytes makes the headline give the item count instead of a size.
    tile.title = ResultTiles::headline(countsItems ? 0 : sizes[c], static_cast<std::int64_t>(tile.itemCount),
                                       category.title);
    tile.detail = category.explanation;
    tile.symbols = {category.symbol};
    tile.category = category.id;
    return tile;
}

ResultTile sectionTile(const ScanResult& result, const Sizes& sizes, const SectionedCategories& part,
                       bool countsItems) {
    ResultTile tile;
    tile.id = "section." + part.id();
    tile.categories = part.categories;
    tile.itemCount = itemCountOf(result, part.categories);
    tile.title = ResultTiles::headline(countsItems ? 0 : bytesOf(sizes, part.categories),
                                       static_cast<std::int64_t>(tile.itemCount), part.section.title);
    tile.detail = part.section.explanation;
    // The symbols come from the three largest non-empty categories, whatever order the part lists
    // them in.
    for (auto c : ranked(result, sizes, part.categories)) {
        if (tile.symbols.size() == 3) break;
        tile.symbols.push_back(result.categories[c].symbol);
    }
    tile.section = part.id();
    return tile;
}

std::optional<ResultTile> lockTile(const ScanResult& result) {
    std::vector<const ScanCategory*> locked;
    // Locked categories count whether or not they hold items.
    for (const auto& c : result.categories)
        if (c.lock) locked.push_back(&c);
    if (locked.empty()) return std::nullopt;
    ResultTile tile;
    tile.id = "locked";
    tile.title = locked.size() == 1 ? "1 place needs Full Disk Access"
                                    : std::to_string(locked.size()) + " places need Full Disk Access";
    std::string names;
    // At most three titles are named. Four locked categories A, B, C and D read "A, B, C and
    // more", while the title still counts all four.
    for (std::size_t i = 0; i < locked.size() && i < 3; ++i) names += (i ? ", " : "") + locked[i]->title;
    tile.detail = "macOS shows " + names + (locked.size() > 3 ? " and more" : "") +
                  " only to apps with Full Disk Access.";
    tile.symbols = {"lock.fill"};
    tile.category = locked.front()->id;
    tile.isLock = true;
    return tile;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The length is compared first, since the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

namespace ResultTiles {

std::string headline(std::int64_t bytes, std::int64_t count, std::string_view of) {
    // With no size to show, the text falls back to the count: one item of "Logs" gives "Logs: 1
    // item".
    if (bytes < 1) return std::string(of) + ": " + std::to_string(count) + (count == 1 ? " item" : " items");
    std::string text = Bytes::string(bytes) + " of " + std::string(of);
    // Keeps the word from appearing twice: "Duplicates Found" gets no second "found". The space in
    // the ending means only a separate word counts.
    if (!endsWith(Unicode::lowercased(of), " found")) text += " found";
    return text;
}

std::vector<ResultTile> make(const ScanResult& result, int tileLimit, bool countsItems) {
    Sizes sizes;
    sizes.reserve(result.categories.size());
    for (const auto& c : result.categories) sizes.push_back(c.bytes());
    return make(result, tileLimit, countsItems, sizes);
}

// The parameter is named apart from the constant it usually receives.
std::vector<ResultTile> make(const ScanResult& result, int tileLimit, bool countsItems, const Sizes& sizes) {
    std::vector<ResultTile> tiles;
    // Checked before the cast below, which would turn a negative limit into a huge one.
    if (tileLimit <= 0) return tiles;
    const auto room = static_cast<std::size_t>(tileLimit);
    if (hasSections(result)) {
        std::vector<SectionedCategories> parts;
        for (auto& part : sectioned(result))
            if (!part.isEmpty(result)) parts.push_back(std::move(part));
        if (parts.size() >= 2) {
            std::vector<std::int64_t> partSizes;
            for (const auto& p : parts) partSizes.push_back(bytesOf(sizes, p.categories));
            // max_element keeps the earliest of equal sizes.
            const auto largest = std::max_element(partSizes.begin(), partSizes.end()) - partSizes.begin();
            // Moves the largest part to the front and shifts those before it back by one, leaving
            // the rest in order: sizes 3, 9, 5 for A, B, C give B, A, C.
            std::rotate(parts.begin(), parts.begin() + largest, parts.begin() + largest + 1);
        }
        for (std::size_t i = 0; i < parts.size() && tiles.size() < room; ++i)
            tiles.push_back(sectionTile(result, sizes, parts[i], countsItems));
        // The leading part is then broken down into its categories. With just one non-empty
        // category the breakdown would only repeat the section's tile. With a limit of 5, three
        // parts and four categories in the first, three section tiles and two category tiles
        // result.
        if (!parts.empty()) {
            const auto front = ranked(result, sizes, parts.front().categories);
            if (front.size() >= 2)
                for (std::size_t i = 0; i < front.size() && tiles.size() < room; ++i)
                    tiles.push_back(categoryTile(result, sizes, front[i], countsItems));
        }
    } else {
        CategoryIndices all(result.categories.size());
        for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
        for (auto c : ranked(result, sizes, all)) {
            if (tiles.size() == room) break;
            tiles.push_back(categoryTile(result, sizes, c, countsItems));
        }
    }
    // The lock tile takes only a place left over, so it never displaces a tile with results.
    if (tiles.size() < room)
        if (auto lock = lockTile(result)) tiles.push_back(std::move(*lock));
    return tiles;
}

}  // namespace ResultTiles

namespace BentoLayout {

std::vector<Rect> frames(int count, Size in, double gap) {
    const double W = in.width, H = in.height, g = gap;
    // Written as negated comparisons so that a NaN size is refused too.
    if (count <= 0 || !(W > 0) || !(H > 0)) return {};
    if (count == 1) return {{0, 0, W, H}};
    // Three columns share the width with two gaps, and two rows share the height with one. An area
    // of 320 by 210 with gap 10 gives columns and rows of 100, and a tile across two columns is
    // 210 wide. Two tiles use the full height, so the row height matters only from three up.
    const double c = (W - 2 * g) / 3, h = (H - g) / 2;
    // Gaps wider than the area would leave tiles of no or negative size.
    if (!(c > 0) || (count >= 3 && !(h > 0))) return {};
    switch (count) {
    case 2: return {{0, 0, c, H}, {c + g, 0, 2 * c + g, H}};
    case 3: return {{0, 0, c, H}, {c + g, 0, 2 * c + g, h}, {c + g, h + g, 2 * c + g, h}};
    case 4: return {{0, 0, c, H}, {c + g, 0, c, h}, {2 * c + 2 * g, 0, c, h}, {c + g, h + g, 2 * c + g, h}};
    // Any count from five up gets these five rectangles: one tall tile at the left and four in a
    // square beside it.
    default:
        return {{0, 0, c, H}, {c + g, 0, c, h}, {2 * c + 2 * g, 0, c, h}, {c + g, h + g, c, h},
                {2 * c + 2 * g, h + g, c, h}};
    }
}

}  // namespace BentoLayout

}  // namespace kiv
