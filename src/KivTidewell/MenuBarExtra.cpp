// Plain C++ first: Qt's keywords take over names the graph's headers use.
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/MenuBarContent.h"
#include "MenuFeature/MenuPanel.h"

#include "MenuBarExtra.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "AppEnvironmentObject.h"
#include "AppWindow.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/SymbolImages.h"
#include "MenuPanelObject.h"

namespace kiv::app {

MenuBarExtra::MenuBarExtra(AppEnvironmentObject* environment, Opener opener, std::function<void()> quit, QObject* parent)
    : QObject(parent), environment_(environment), opener_(std::move(opener)), quit_(std::move(quit)) {
    // A setting speaks before it takes its new value: followed one turn later.
    watch_ = environment_->core()->settings().menuBarEnabled.subscribe(
        [this](const bool&) { QMetaObject::invokeMethod(this, &MenuBarExtra::follow, Qt::QueuedConnection); });
    connect(&qml::AppearanceState::shared(), &qml::AppearanceState::changed, this, [this] {
        if (item_) item_->setIcon(icon());
    });
}

MenuBarExtra::~MenuBarExtra() {
    if (panel_) delete panel_.data();
    if (item_) delete item_.data();
}

QIcon MenuBarExtra::icon() const {
    // Drawn in the desktop panel's own text colour: white on a dark scheme, black on a light one.
    const QColor colour = qml::AppearanceState::shared().appearance() == Appearance::dark ? Qt::white : Qt::black;
    const QString symbol = qml::symbolIcon(QStringLiteral("sparkles"));
    QIcon made;
    for (int side : {22, 44}) made.addPixmap(QPixmap::fromImage(qml::renderSymbolIcon(symbol, colour, QSize(side, side))));
    return made;
}

void MenuBarExtra::makeItem() {
    auto* item = new QSystemTrayIcon;
    item->setIcon(icon());
    item->setToolTip(QStringLiteral("Kiv Tidewell"));
    connect(item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    item_ = item;
}

void MenuBarExtra::follow() {
    const bool on = environment_->core()->settings().menuBarEnabled.value() && QSystemTrayIcon::isSystemTrayAvailable();
    if (on && !item_) makeItem();
    if (!item_) return;
    if (on && !item_->isVisible()) environment_->core()->setOpenWindowAction(opener_);
    item_->setVisible(on);
    if (!on && panel_) panel_->close();
}

void MenuBarExtra::write(bool present) {
    auto& setting = environment_->core()->settings().menuBarEnabled;
    if (setting.value() != present) setting.set(present);
}

void MenuBarExtra::place() {
    if (!panel_) return;
    QScreen* screen = QGuiApplication::screenAt(pointer_);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect(pointer_, panel_->size());
    const int x = std::clamp(pointer_.x(), free.left(), std::max(free.left(), free.right() + 1 - panel_->width()));
    const int y = std::clamp(pointer_.y(), free.top(), std::max(free.top(), free.bottom() + 1 - panel_->height()));
    panel_->setPosition(x, y);
}

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
    // The popup holds the pointer while it is up, so a press anywhere else comes to it.
    if (watched == panel_ && event->type() == QEvent::MouseButtonPress) {
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        if (!QRectF(QPointF(0, 0), panel_->size()).contains(at)) {
            panel_->close();
            return true;
        }
    }
    return false;
}

void MenuBarExtra::togglePanel() {
    if (panel_ && panel_->isVisible()) {
        panel_->close();
        return;
    }
    openPanel();
}

void MenuBarExtra::openPanel() {
    const auto& graph = environment_->core();
    graph->setOpenWindowAction(opener_);
    if (!panel_) {
        if (!engine_) {
            engine_ = std::make_unique<QQmlEngine>();
            qml::prepareEngine(*engine_);
        }
        content_ = std::make_unique<MenuPanelObject>(std::make_unique<MenuPanel>(
            MenuBarContent::actions(graph, opener_, quit_), MenuBarContent::hasFullDiskAccess(*graph)));
        QQuickWindow* made = makeSideWindow(*engine_, QStringLiteral("MenuBarPanel.qml"), QStringLiteral("panel"),
                                            content_.get(), QStringLiteral("menuBarPanel"));
        if (!made) return;
        made->setFlags(Qt::Popup | Qt::FramelessWindowHint);
        connect(content_.get(), &MenuPanelObject::leave, made, &QWindow::close);
        // Another window taking the focus closes it, as a press outside it does.
        connect(made, &QWindow::activeChanged, made, [made] {
            if (!made->isActive() && made->isVisible()) made->close();
        });
        made->installEventFilter(this);
        // A panel that grows once its texts are laid out stays inside the screen.
        connect(made, &QWindow::heightChanged, this, &MenuBarExtra::place);
        connect(made, &QWindow::widthChanged, this, &MenuBarExtra::place);
        panel_ = made;
    }
    // Qt hands the item's activation over without a place, so the panel opens at the pointer.
    pointer_ = QCursor::pos();
    place();
    panel_->show();
    panel_->raise();
    panel_->requestActivate();
}

}  // namespace kiv::app
