// The review panel's numbers for QML, from the plain core: ReviewPanel.metrics(width, hasSections)
// gives the panel's width, whether it shows three columns or section headings, and the widths of
// the sections and categories columns.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class ReviewPanelAdapter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ReviewPanel)
    QML_SINGLETON
public:
    explicit ReviewPanelAdapter(QObject* parent = nullptr) : QObject(parent) {}
    static ReviewPanelAdapter* create(QQmlEngine*, QJSEngine*) { return new ReviewPanelAdapter; }

    // {panelWidth, showsSections, listsHeadings, sectionsWidth, categoriesWidth}
    Q_INVOKABLE QVariantMap metrics(double width, bool hasSections) const;
};

}  // namespace kiv::qml
