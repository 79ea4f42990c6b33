#include "PlatformKit/FeaturePrint.h"

#include <cmath>

namespace kiv::platform {

namespace {

// Brightness on an 8 × 8 grid carries the layout of the scene; colour on a coarser 4 × 4 grid
// tells apart scenes of one layout. Both are taken from the whole picture, so small shifts, crops
// and the change of viewpoint between two shots of a burst move them little, and removing the mean
// and the length makes them blind to exposure. On real photographs, shots of one scene measure
// below 0.3 and different photographs above 0.9.
constexpr int lumaGrid = 8;
constexpr int chromaGrid = 4;
constexpr float lumaWeight = 0.6f;
constexpr float chromaWeight = 0.8f;
// Below this spread a part holds no picture (a grey picture has no colour), only rounding.
constexpr double flatPart = 1e-3;

// Mean removed and scaled to unit length; false when the part is flat.
bool normalise(std::vector<float>& v) {
    double mean = 0;
    for (float x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double norm = 0;
    for (float& x : v) {
        x = static_cast<float>(x - mean);
        norm += static_cast<double>(x) * x;
    }
    norm = std::sqrt(norm);
    if (norm < flatPart * std::sqrt(static_cast<double>(v.size()))) {
        for (float& x : v) x = 0;
        return false;
    }
    for (float& x : v) x = static_cast<float>(x / norm);
    return true;
}

}  // namespace

std::optional<FeaturePrint> makeFeaturePrint(const Bitmap& image) {
    if (image.isEmpty()) return std::nullopt;
    std::vector<float> blocks = blockMeans(image, lumaGrid, lumaGrid);
    std::vector<float> luma(lumaGrid * lumaGrid), blue(chromaGrid * chromaGrid), red(chromaGrid * chromaGrid);
    for (int i = 0; i < lumaGrid * lumaGrid; ++i) {
        float r = blocks[i * 3], g = blocks[i * 3 + 1], b = blocks[i * 3 + 2];
        float y = 0.299f * r + 0.587f * g + 0.114f * b;
        luma[i] = y;
        int cell = (i / lumaGrid / 2) * chromaGrid + (i % lumaGrid) / 2;
        blue[cell] += (b - y) / 4;
        red[cell] += (r - y) / 4;
    }
    std::vector<float> chroma(blue);
    chroma.insert(chroma.end(), red.begin(), red.end());
    bool hasLuma = normalise(luma), hasChroma = normalise(chroma);
    // A flat picture shows no scene: its print would be close to every other flat picture's, a
    // black shot "similar" to a white one.
    if (!hasLuma && !hasChroma) return std::nullopt;
    float lw = lumaWeight, cw = chromaWeight;
    if (!hasChroma) lw = 1, cw = 0;
    else if (!hasLuma) lw = 0, cw = 1;
    FeaturePrint print{currentFeaturePrintRevision, {}};
    print.elements.reserve(luma.size() + chroma.size());
    for (float x : luma) print.elements.push_back(x * lw);
    for (float x : chroma) print.elements.push_back(x * cw);
    return print;
}

std::optional<float> computeDistance(const FeaturePrint& a, const FeaturePrint& b) {
    if (a.elementCount() != b.elementCount()) return std::nullopt;
    double sum = 0;
    for (size_t i = 0; i < a.elements.size(); ++i) {
        double d = static_cast<double>(a.elements[i]) - b.elements[i];
        sum += d * d;
    }
    float distance = static_cast<float>(std::sqrt(sum));
    if (std::isnan(distance)) return std::nullopt;
    return distance;
}

}  // namespace kiv::platform
