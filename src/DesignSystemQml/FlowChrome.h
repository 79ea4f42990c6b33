// The compact-sidebar wish of the scan flow's screens. Any item may vote with
// `FlowChrome.prefersCompactSidebar: true`; a CompactSidebarObserver combines, by OR, the votes
// of the visible items below it, anew whenever a vote changes or a voter appears, moves, hides or
// goes. QML has no preference keys, so every voter is known to every observer and each observer
// keeps those below itself.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kiv::qml {

class CompactSidebarVote : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool prefersCompactSidebar READ prefersCompactSidebar WRITE setPrefersCompactSidebar NOTIFY
                   prefersCompactSidebarChanged)
public:
    explicit CompactSidebarVote(QObject* owner);
    ~CompactSidebarVote() override;

    bool prefersCompactSidebar() const { return value_; }
    void setPrefersCompactSidebar(bool value);
    // The item that votes, while it is one and is shown.
    QQuickItem* visibleVoter() const;

signals:
    void prefersCompactSidebarChanged();

private:
    void watchAncestors();
    QObject* owner_;
    bool value_ = false;
    QList<QMetaObject::Connection> watches_;
};

class FlowChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FlowChrome is only attached")
    QML_ATTACHED(kiv::qml::CompactSidebarVote)
public:
    static CompactSidebarVote* qmlAttachedProperties(QObject* object) { return new CompactSidebarVote(object); }
};

class CompactSidebarObserver : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool value READ value NOTIFY valueChanged)
public:
    explicit CompactSidebarObserver(QQuickItem* parent = nullptr);
    ~CompactSidebarObserver() override;
    bool value() const { return value_; }
    void recompute();

signals:
    void valueChanged();

private:
    bool value_ = false;
};

}  // namespace kiv::qml
