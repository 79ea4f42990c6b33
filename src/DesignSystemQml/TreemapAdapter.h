// The treemap layout for QML: Treemap.layout(weights, rect) gives one rect per weight.
#pragma once

#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class TreemapAdapter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Treemap)
    QML_SINGLETON
public:
    explicit TreemapAdapter(QObject* parent = nullptr) : QObject(parent) {}
    static TreemapAdapter* create(QQmlEngine*, QJSEngine*) { return new TreemapAdapter; }
    Q_INVOKABLE QVariantList layout(const QVariantList& weights, const QRectF& in) const;
};

}  // namespace kiv::qml
