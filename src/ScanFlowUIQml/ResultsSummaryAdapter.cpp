#include "ResultsSummaryAdapter.h"

#include <algorithm>

#include "ScanFlowUI/ResultsSummary.h"

namespace kiv::qml {

namespace {
QVariantMap rect(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }
}  // namespace

QVariantMap ResultsSummaryAdapter::metrics(double width, double height, int tileCount) const {
    const auto m = resultsSummary::metrics(width, height, static_cast<std::size_t>(std::max(0, tileCount)));
    QVariantList tiles;
    for (const auto& t : m.tiles) {
        QVariantMap tile = rect(t.frame);
        tile.insert("tall", t.tall);
        tiles.push_back(tile);
    }
    return {{"scale", m.scale},
            {"titleToButton", m.titleToButton},
            {"titleTop", m.titleTop},
            {"grid", rect(m.grid)},
            {"tiles", tiles}};
}

QVariantList ResultsSummaryAdapter::emblems(const QStringList& symbols, double width, double height, bool tall) const {
    ResultTile tile;
    for (const auto& s : symbols) tile.symbols.push_back(s.toStdString());
    QVariantList out;
    for (const auto& e : resultsSummary::emblems(tile, {width, height}, tall))
        out.push_back(QVariantMap{{"symbol", QString::fromStdString(e.symbol)},
                                  {"x", e.centre.x - e.size / 2},
                                  {"y", e.centre.y - e.size / 2},
                                  {"size", e.size}});
    return out;
}

bool ResultsSummaryAdapter::showsDetail(bool isLock, bool tall) const {
    ResultTile tile;
    tile.isLock = isLock;
    return resultsSummary::showsDetail(tile, tall);
}

double ResultsSummaryAdapter::titleWidth(double width, bool tall) const {
    return resultsSummary::titleWidth({width, 0}, tall);
}

double ResultsSummaryAdapter::detailWidth(double width) const { return resultsSummary::detailWidth({width, 0}); }

QString ResultsSummaryAdapter::cleanHelp(const QString& cleanTitle, int ticked) const {
    return QString::fromStdString(
        resultsSummary::cleanHelp(cleanTitle.toStdString(), static_cast<std::size_t>(std::max(0, ticked))));
}

}  // namespace kiv::qml
