// `FirstBaseline.at: y` on an item places it so that its first text baseline lies y points below
// the top of its container, whatever its font: the item's top becomes y minus its baseline offset.
#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace kiv::qml {

class FirstBaselineValues : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double at READ at WRITE setAt NOTIFY atChanged)
public:
    explicit FirstBaselineValues(QObject* owner);
    double at() const { return at_; }
    void setAt(double y);
signals:
    void atChanged();

private:
    void place();
    QPointer<QQuickItem> item_;
    double at_ = 0;
    bool set_ = false;
};

class FirstBaseline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FirstBaseline is only attached")
    QML_ATTACHED(kiv::qml::FirstBaselineValues)
public:
    static FirstBaselineValues* qmlAttachedProperties(QObject* object) { return new FirstBaselineValues(object); }
};

}  // namespace kiv::qml
