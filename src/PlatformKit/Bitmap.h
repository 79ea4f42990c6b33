// Decoded pictures as the photo facilities hand them around: 8-bit RGB, rows top to bottom, no
// padding. Also the two scalers the photo code needs: a fit into a square for delivered images,
// and the drawing of a picture as grey levels into a buffer of a chosen size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kiv::platform {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Bitmap&) const = default;
};

// The picture scaled to fit inside side × side with its aspect ratio kept (never enlarged; each
// side at least one pixel). Area averaging: every source pixel counts by the share it covers.
Bitmap scaledToFit(const Bitmap& image, double side);

// The whole picture drawn, squeezed to width × height, as 8-bit grey levels (Rec. 601 weights),
// area-averaged. None for an empty picture or a size below one pixel.
std::optional<std::vector<std::uint8_t>> drawGrey(const Bitmap& image, int width, int height);

// The mean red, green and blue of each of columns × rows equal blocks over the whole picture,
// block by block, rows top to bottom (area-averaged, so block edges need not meet pixel edges).
std::vector<float> blockMeans(const Bitmap& image, int columns, int rows);

}  // namespace kiv::platform
