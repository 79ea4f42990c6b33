/*
 * Hands the plain core's flow measures to QML as maps read by key. Each call computes afresh and
 * keeps nothing; the symbol is converted from UTF-8 by its length, so it needs no terminator.
 */
#include "FlowLayoutAdapter.h"

#include "DesignSystemQml/AreaTypes.h"
#include "ScanFlowUI/FlowLayout.h"

namespace kiv::qml {

QVariantMap FlowLayoutAdapter::working(double width, double height) const {
    const auto w = flowLayout::working(width, height);
    return {{"emblemSize", w.emblemSize}, {"top", w.top}, {"headingTop", w.headingTop}, {"detailWidth", w.detailWidth}};
}

QVariantMap FlowLayoutAdapter::emblem(int area) const {
    const auto e = flowLayout::emblem(areaOf(area));
    return {{"symbol", QString::fromUtf8(e.symbol.data(), static_cast<qsizetype>(e.symbol.size()))},
            {"corners", e.corners}};
}

}  // namespace kiv::qml
