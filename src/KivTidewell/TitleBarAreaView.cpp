/*
 * Handles mouse presses on the title strip. A press arms the item, the first motion uses that up
 * to start a system move, and a release, lost grab or double click disarms it. A double click asks
 * DoubleClickChoice, which joins the stored default with the latest desktop value from the portal,
 * and applies the result to the window.
 */
#include "TitleBarAreaView.h"

#include <QMouseEvent>
#include <QQuickWindow>

#include "FullScreenNotices.h"
#include "PlatformKit/UserDefaults.h"

namespace kiv::app {

DoubleClickChoice::DoubleClickChoice(std::shared_ptr<platform::UserDefaults> defaults, QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      portal_(QStringLiteral("org.gnome.desktop.wm.preferences"), QStringLiteral("action-double-click-titlebar"),
              [this](const QVariant& v) {
                  // Only a text counts; anything else leaves the desktop with no choice.
                  if (v.metaType() == QMetaType::fromType<QString>()) desktop_ = v.toString().toStdString();
                  else desktop_.reset();
              }) {
    // Started last, when desktop_ is ready for the callback to write. desktop_ is also declared
    // before portal_, so it outlives it.
    portal_.start();
}

// Worked out afresh on each call, so a changed default or desktop value applies to the next double
// click.
WindowChrome::DoubleClick DoubleClickChoice::action() const {
    return WindowChrome::doubleClickAction(defaults_ ? defaults_->text("AppleActionOnDoubleClick") : std::nullopt, desktop_);
}

TitleBarAreaView::TitleBarAreaView(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void TitleBarAreaView::setChoice(QObject* choice) {
    auto* c = qobject_cast<DoubleClickChoice*>(choice);
    if (c == choice_) return;
    choice_ = c;
    emit choiceChanged();
}

void TitleBarAreaView::mousePressEvent(QMouseEvent* event) {
    // Taken even without a window, so the press goes to nothing beneath the strip.
    event->accept();
    armed_ = window() != nullptr;
}

void TitleBarAreaView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!armed_) return;
    // Cleared before the move is tried, so one press makes one attempt at most, even if the system
    // refuses it.
    armed_ = false;
    if (window() && window()->startSystemMove()) ++moves_;
}

void TitleBarAreaView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    armed_ = false;
}

// If the grab is taken away no release may arrive, and a later motion must not start a move from
// the old press.
void TitleBarAreaView::mouseUngrabEvent() { armed_ = false; }

void TitleBarAreaView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    armed_ = false;
    QQuickWindow* w = window();
    if (!w || FullScreenNotices::isFullScreen(w)) return;
    // Without a choice object the double click zooms.
    switch (choice_ ? choice_->action() : WindowChrome::DoubleClick::zoom) {
    case WindowChrome::DoubleClick::minimize:
        w->showMinimized();
        break;
    case WindowChrome::DoubleClick::none:
        break;
    case WindowChrome::DoubleClick::zoom:
        // Zoom here toggles between maximized and normal; it does not enter full screen.
        if (w->windowStates().testFlag(Qt::WindowMaximized)) w->showNormal();
        else w->showMaximized();
        break;
    }
}

}  // namespace kiv::app
