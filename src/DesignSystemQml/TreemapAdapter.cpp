/*
 * Carries QML's weights and rectangle over to the plain types of Treemap::layout and returns its
 * rects as QRectF.
 */
#include "DesignSystemQml/TreemapAdapter.h"

#include <vector>

#include "DesignSystem/Treemap.h"

namespace kiv::qml {

QVariantList TreemapAdapter::layout(const QVariantList& weights, const QRectF& in) const {
    std::vector<double> w;
    w.reserve(static_cast<size_t>(weights.size()));
    // A value that does not convert counts as 0.
    for (const QVariant& v : weights) w.push_back(v.toDouble());
    QVariantList out;
    for (const Rect& r : Treemap::layout(w, {in.x(), in.y(), in.width(), in.height()}))
        out.append(QRectF(r.x, r.y, r.width, r.height));
    return out;
}

}  // namespace kiv::qml
