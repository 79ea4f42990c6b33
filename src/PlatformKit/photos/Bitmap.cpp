/*
 * Shrinks and averages 8-bit RGB pictures by area, so that each output pixel is the weighted mean
 * of the source pixels under it. The three public functions share one path: samples become floats,
 * resample runs across and then down with the weights from areaTaps, and toByte rounds where bytes
 * are wanted. scaledToFit keeps the proportions and does not enlarge, while drawGrey and
 * blockMeans stretch the picture to the exact grid asked for.
 */
#include "PlatformKit/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace kiv::platform {

namespace {

// For each output position, the source positions it covers and the share of each.
struct Tap {
    int index;
    float weight;
};

// Going from 5 positions to 2, the scale is 2.5: output 0 takes sources 0, 1 and 2 with weights
// 0.4, 0.4 and 0.2, and output 1 takes 2, 3 and 4 with 0.2, 0.4 and 0.4. The weights of one output
// add up to 1, so a flat area keeps its value.
std::vector<std::vector<Tap>> areaTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    double scale = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
        double begin = o * scale, end = (o + 1) * scale;
        int first = static_cast<int>(std::floor(begin));
        // Rounding can push end a little past the source, so the last index is held inside it.
        int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
        for (int s = first; s <= last; ++s) {
            double cover = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (cover > 0) taps[static_cast<size_t>(o)].push_back({s, static_cast<float>(cover / scale)});
        }
    }
    return taps;
}

// Area-averages `channels` interleaved float planes from W × H to w × h.
std::vector<float> resample(const std::vector<float>& in, int W, int H, int channels, int w, int h) {
    auto across = areaTaps(W, w), down = areaTaps(H, h);
    // The first pass narrows the rows but keeps all H of them; the second then mixes whole rows,
    // which needs no regard for channels.
    std::vector<float> rows(static_cast<size_t>(H) * w * channels, 0.0f);
    for (int y = 0; y < H; ++y) {
        const float* src = in.data() + static_cast<size_t>(y) * W * channels;
        float* dst = rows.data() + static_cast<size_t>(y) * w * channels;
        for (int x = 0; x < w; ++x)
            for (const Tap& t : across[static_cast<size_t>(x)])
                for (int c = 0; c < channels; ++c) dst[x * channels + c] += t.weight * src[t.index * channels + c];
    }
    std::vector<float> out(static_cast<size_t>(h) * w * channels, 0.0f);
    for (int y = 0; y < h; ++y) {
        float* dst = out.data() + static_cast<size_t>(y) * w * channels;
        for (const Tap& t : down[static_cast<size_t>(y)]) {
            const float* src = rows.data() + static_cast<size_t>(t.index) * w * channels;
            for (int i = 0; i < w * channels; ++i) dst[i] += t.weight * src[i];
        }
    }
    return out;
}

// Float sums can land slightly outside the byte range, and a plain cast would then wrap.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Bitmap scaledToFit(const Bitmap& image, double side) {
    if (image.isEmpty() || !(side > 0)) return image;
    // 4000 × 3000 with side 1024 gives f = 0.256 and so 1024 × 768. The 1.0 keeps small pictures
    // as they are.
    double f = std::min({1.0, side / image.width, side / image.height});
    // A very long, thin picture would otherwise round to a side of 0.
    int w = std::max(1, static_cast<int>(std::lround(image.width * f)));
    int h = std::max(1, static_cast<int>(std::lround(image.height * f)));
    if (w == image.width && h == image.height) return image;
    std::vector<float> in(image.rgb.begin(), image.rgb.end());
    std::vector<float> out = resample(in, image.width, image.height, 3, w, h);
    Bitmap result{w, h, std::vector<std::uint8_t>(out.size())};
    std::transform(out.begin(), out.end(), result.rgb.begin(), toByte);
    return result;
}

std::optional<std::vector<std::uint8_t>> drawGrey(const Bitmap& image, int width, int height) {
    if (image.isEmpty() || width < 1 || height < 1) return std::nullopt;
    // The loop below reads by width and height, so the buffer has to match them exactly.
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return std::nullopt;
    std::vector<float> grey(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < grey.size(); ++i) {
        const std::uint8_t* p = image.rgb.data() + i * 3;
        grey[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    std::vector<float> out = resample(grey, image.width, image.height, 1, width, height);
    std::vector<std::uint8_t> bytes(out.size());
    std::transform(out.begin(), out.end(), bytes.begin(), toByte);
    return bytes;
}

// Returns interleaved RGB means, row by row and unrounded; block (column, row) starts at (row *
// columns + column) * 3.
std::vector<float> blockMeans(const Bitmap& image, int columns, int rows) {
    if (image.isEmpty() || columns < 1 || rows < 1) return {};
    std::vector<float> in(image.rgb.begin(), image.rgb.end());
    return resample(in, image.width, image.height, 3, columns, rows);
}

}  // namespace kiv::platform
