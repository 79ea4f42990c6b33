#include "DesignSystemQml/FlowChrome.h"

#include <QCoreApplication>

#include "DesignSystem/Looks.h"

namespace kiv::qml {

namespace {
// Everything here lives on the main thread, like every item.
QList<CompactSidebarVote*>& votes() {
    static QList<CompactSidebarVote*> list;
    return list;
}
QList<CompactSidebarObserver*>& observers() {
    static QList<CompactSidebarObserver*> list;
    return list;
}
bool scheduled = false;

// One recount for a burst of changes, after the change is done: a voter that is going away, or a
// tree half built, is never looked at.
void scheduleRecount() {
    if (scheduled || !QCoreApplication::instance()) return;
    scheduled = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            scheduled = false;
            for (CompactSidebarObserver* o : observers()) o->recompute();
        },
        Qt::QueuedConnection);
}
}  // namespace

CompactSidebarVote::CompactSidebarVote(QObject* owner) : QObject(owner), owner_(owner) {
    votes().append(this);
    if (auto item = qobject_cast<QQuickItem*>(owner)) connect(item, &QQuickItem::visibleChanged, this, scheduleRecount);
    watchAncestors();
}

CompactSidebarVote::~CompactSidebarVote() {
    votes().removeAll(this);
    scheduleRecount();
}

void CompactSidebarVote::setPrefersCompactSidebar(bool value) {
    if (value == value_) return;
    value_ = value;
    emit prefersCompactSidebarChanged();
    scheduleRecount();
}

QQuickItem* CompactSidebarVote::visibleVoter() const {
    auto item = qobject_cast<QQuickItem*>(owner_);
    return item && item->isVisible() ? item : nullptr;
}

// A move of any ancestor can carry the voter under another observer or away from one.
void CompactSidebarVote::watchAncestors() {
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    for (auto item = qobject_cast<QQuickItem*>(owner_); item; item = item->parentItem())
        watches_.append(connect(item, &QQuickItem::parentChanged, this, [this] {
            watchAncestors();
            scheduleRecount();
        }));
}

CompactSidebarObserver::CompactSidebarObserver(QQuickItem* parent) : QQuickItem(parent) {
    observers().append(this);
    scheduleRecount();
}

CompactSidebarObserver::~CompactSidebarObserver() { observers().removeAll(this); }

void CompactSidebarObserver::recompute() {
    bool value = false;
    for (CompactSidebarVote* v : votes()) {
        if (value) break;
        QQuickItem* voter = v->visibleVoter();
        if (voter && voter != this && isAncestorOf(voter)) value = looks::reduceCompactSidebar(value, v->prefersCompactSidebar());
    }
    if (value == value_) return;
    value_ = value;
    emit valueChanged();
}

}  // namespace kiv::qml
