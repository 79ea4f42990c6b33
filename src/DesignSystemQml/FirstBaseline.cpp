/*
 * The y is worked out again when the target or the item's baseline offset changes; other owners
 * are left alone.
 */
#include "DesignSystemQml/FirstBaseline.h"

#include <QQuickItem>

namespace kiv::qml {

FirstBaselineValues::FirstBaselineValues(QObject* owner) : QObject(owner), item_(qobject_cast<QQuickItem*>(owner)) {
    if (item_) connect(item_, &QQuickItem::baselineOffsetChanged, this, &FirstBaselineValues::place);
}

void FirstBaselineValues::setAt(double y) {
    at_ = y;
    set_ = true;
    place();
    emit atChanged();
}

// Before `at` is first set, this leaves y untouched.
void FirstBaselineValues::place() {
    if (item_ && set_) item_->setY(at_ - item_->baselineOffset());
}

}  // namespace kiv::qml
