// The flow screens' measures for QML, from the plain core: FlowLayout.working(width, height)
// sizes the working screen, FlowLayout.emblem(area) names the emblem of an area or of none.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class FlowLayoutAdapter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FlowLayout)
    QML_SINGLETON
public:
    explicit FlowLayoutAdapter(QObject* parent = nullptr) : QObject(parent) {}
    static FlowLayoutAdapter* create(QQmlEngine*, QJSEngine*) { return new FlowLayoutAdapter; }

    // {emblemSize, top, headingTop, detailWidth}
    Q_INVOKABLE QVariantMap working(double width, double height) const;
    // {symbol, corners}; an area out of range (Area.none) is none.
    Q_INVOKABLE QVariantMap emblem(int area) const;
};

}  // namespace kiv::qml
