// Finding and reading items of the window in the scan flow's window tests.
#pragma once

#include <QQuickItem>
#include <QString>

#include <gtest/gtest.h>

namespace kiv::test {

// Depth first through the items below, so that delegates of repeaters and lists are found too.
inline QQuickItem* descendant(QQuickItem* item, const QString& name) {
    for (QQuickItem* c : item->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem* found = descendant(c, name)) return found;
    }
    return nullptr;
}

// The same, failing the test when there is none.
inline QQuickItem* part(QQuickItem* item, const QString& name) {
    QQuickItem* found = item ? descendant(item, name) : nullptr;
    if (!found) ADD_FAILURE() << "no " << name.toStdString() << " in " << (item ? item->objectName().toStdString() : "nothing");
    return found;
}

// On screen: shown with every item above it, and not transparent.
inline bool shown(const QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

inline QString text(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

}  // namespace kiv::test
