// The summary's numbers for QML, from the plain core: ResultsSummary.metrics(width, height, count)
// places the header, the grid and each tile; emblems(), showsDetail(), titleWidth(), detailWidth()
// and cleanHelp() lay out and word one tile; titlePixelSize() and lineSpacing() measure texts, so
// that no hidden copy of a text is made to measure it.
#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class ResultsSummaryAdapter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ResultsSummary)
    QML_SINGLETON
public:
    explicit ResultsSummaryAdapter(QObject* parent = nullptr) : QObject(parent) {}
    static ResultsSummaryAdapter* create(QQmlEngine*, QJSEngine*) { return new ResultsSummaryAdapter; }

    // {scale, titleToButton, titleTop, grid: {x, y, width, height}, tiles: [{x, y, width, height, tall}]}
    Q_INVOKABLE QVariantMap metrics(double width, double height, int tileCount) const;
    // Bottom to top: [{symbol, x, y, size}], each placed by its top-left corner in the tile.
    Q_INVOKABLE QVariantList emblems(const QStringList& symbols, double width, double height, bool tall) const;
    Q_INVOKABLE bool showsDetail(bool isLock, bool tall) const;
    Q_INVOKABLE double titleWidth(double width, bool tall) const;
    Q_INVOKABLE double detailWidth(double width) const;
    Q_INVOKABLE QString cleanHelp(const QString& cleanTitle, int ticked) const;
    // The headline's size: the font's own, or in whole pixels down to 0.8 of it, the largest at
    // which the text wraps to at most two lines in `width`; the smallest when none does.
    Q_INVOKABLE int titlePixelSize(const QString& text, double width, const QFont& font) const;
    // What a FontMetrics of the font gives as its line spacing.
    Q_INVOKABLE double lineSpacing(const QFont& font) const;
};

}  // namespace kiv::qml
