/*
 * Passes QML's values to the core's layout functions and turns their answers into maps and lists
 * that QML can read. The object holds no state, so each answer depends on the arguments and the
 * calls need no order. Text measuring is done here with Qt's own layout classes, since it depends
 * on the font.
 */
#include "ResultsSummaryAdapter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ScanFlowUI/ResultsSummary.h"

namespace kiv::qml {

namespace {
QVariantMap rect(const Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }
}  // namespace

QVariantMap ResultsSummaryAdapter::metrics(double width, double height, int tileCount) const {
    // QML counts are signed: without the clamp, -1 would turn into a huge unsigned number of
    // tiles.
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

// The core works on a tile, so a temporary one carries just the symbols. It places emblems by
// their centre, and half the size is taken off to get the corner: centre 50 with size 20 gives 40.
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

// Only the lock flag is filled in; the rest of the temporary tile keeps its defaults.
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

namespace {
// Lines of `text` wrapped at word boundaries in `width`, laid out as a Text item lays it out
// (design metrics, as Qt Quick draws text).
int wrappedLines(const QString& text, double width, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    int lines = 0;
    layout.beginLayout();
    // Each line needs its width before the next is created, because that decides where the next
    // one starts. An invalid line marks the end of the text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}
}  // namespace

int ResultsSummaryAdapter::titlePixelSize(const QString& text, double width, const QFont& font) const {
    // A font set in points reports a pixel size of -1, so the size it resolves to is asked for
    // instead.
    const int full = font.pixelSize() > 0 ? font.pixelSize() : static_cast<int>(std::lround(QFontInfo(font).pixelSize()));
    // Rounded up so as not to fall below 0.8 of the full size: for 24, 19.2 becomes 20, and sizes
    // 24 down to 20 are tried.
    const int smallest = static_cast<int>(std::ceil(full * 0.8));
    QFont sized = font;
    // Going from large to small makes the first size that fits the largest one.
    for (int px = full; px >= smallest; --px) {
        sized.setPixelSize(px);
        if (wrappedLines(text, width, sized) <= 2) return px;
    }
    return smallest;
}

double ResultsSummaryAdapter::lineSpacing(const QFont& font) const { return QFontMetricsF(font).lineSpacing(); }

}  // namespace kiv::qml
