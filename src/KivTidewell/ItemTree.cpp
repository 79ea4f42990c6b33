/*
 * Walks a window's item tree recursively and writes one JSON entry for each item that shows. An
 * item is written between its children below zero z and the others, so the array's order is the
 * paint order.
 */
#include "ItemTree.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace kiv::app {

namespace {
std::string utf8(const QString& s) { return s.toStdString(); }

// Compared by class name because these item classes are private to Qt Quick; subclasses match too.
bool isTextItem(const QQuickItem* item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Qt Quick's accessibility attachment is private; its name is an ordinary property.
QString accessibleName(const QQuickItem* item) {
    for (const QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return child->property("name").toString();
    return {};
}

void walk(QQuickItem* item, double outerOpacity, nlohmann::json& out) {
    if (!item->isVisible()) return;
    const double opacity = outerOpacity * item->opacity();
    // Returning here drops the whole subtree, as opacity multiplies downwards: a child at 0.5 in a
    // parent at 0.5 is written as 0.25.
    if (opacity <= 0) return;
    QList<QQuickItem*> children = item->childItems();
    // The sort is stable so that siblings of equal z keep their child order. With z of 0, -1, 2
    // and 0, the -1 goes before the item, then 0, 0 and 2 after it.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    auto below = std::partition_point(children.begin(), children.end(), [](QQuickItem* c) { return c->z() < 0; });
    for (auto it = children.begin(); it != below; ++it) walk(*it, opacity, out);

    const QRectF frame = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    nlohmann::json entry = {{"name", utf8(item->objectName())}, {"x", frame.x()},       {"y", frame.y()},
                            {"width", frame.width()},           {"height", frame.height()}, {"opacity", opacity},
                            {"enabled", item->isEnabled()}};
    if (isTextItem(item)) entry["text"] = utf8(item->property("text").toString());
    if (QString name = accessibleName(item); !name.isEmpty()) entry["accessible"] = utf8(name);
    out.push_back(std::move(entry));

    for (auto it = below; it != children.end(); ++it) walk(*it, opacity, out);
}
}  // namespace

nlohmann::json itemTree(QQuickWindow* window) {
    nlohmann::json items = nlohmann::json::array();
    if (window && window->contentItem()) walk(window->contentItem(), 1.0, items);
    return {{"items", items}};
}

}  // namespace kiv::app
