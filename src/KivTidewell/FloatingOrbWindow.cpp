/*
 * Shows the orb in a small frameless panel of its own that follows the attached window. Changes in
 * the orb, the window or the sheet lead to reposition, which gathers the current state with input,
 * asks OrbPlacement for a place and then hides, moves or slides the panel. The panel is made on
 * first need and reused afterwards; hiding only stops the slide and unties it from its parent.
 * Slides run through the panelPosition property, so the animation and direct moves end in the same
 * setter.
 */
#include "FloatingOrbWindow.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "DesignSystemQml/AccessibilityState.h"

namespace kiv::app {

namespace {
constexpr int side = static_cast<int>(OrbPlacement::panelSize);
}

FloatingOrbWindow::FloatingOrbWindow(std::shared_ptr<FloatingOrb> orb, QObject* orbObject, QQmlEngine& engine)
    : orb_(std::move(orb)), orbObject_(orbObject), engine_(&engine) {
    move_.setTargetObject(this);
    move_.setPropertyName("panelPosition");
    move_.setDuration(moveMilliseconds);
    move_.setEasingCurve(QEasingCurve::InOutQuad);

    // The starting values are taken before subscribing, so that the callback can tell a real
    // change from a repeated notice.
    hasSpec_ = orb_->spec().has_value();
    contentLeading_ = orb_->contentLeading();
    // An orb that gains or loses its spec is placed at once, while a shift of the content's
    // leading edge slides the panel.
    subscription_ = orb_->subscribe([this](FloatingOrb::Field field) {
        if (field == FloatingOrb::Field::spec) {
            const bool has = orb_->spec().has_value();
            if (has == hasSpec_) return;  // a new title or ring redraws in place
            hasSpec_ = has;
            reposition(false);
        } else if (field == FloatingOrb::Field::contentLeading) {
            if (orb_->contentLeading() == contentLeading_) return;
            contentLeading_ = orb_->contentLeading();
            reposition(true);
        }
    });
    hide();
}

FloatingOrbWindow::~FloatingOrbWindow() {
    // The callback captures this object, and the orb is shared and may outlive it, so the
    // subscription must end here.
    orb_->unsubscribe(subscription_);
    for (const auto& c : watches_) disconnect(c);
}

// Passing null only detaches. The old window's connections are dropped first, so it can no longer
// move the panel.
void FloatingOrbWindow::attach(QWindow* window) {
    if (window == parent_) return;
    detach();
    parent_ = window;
    if (!window) return;
    auto again = [this] { reposition(false); };
    // Most of these change something input reads. Activation does not, but reposition also raises
    // the panel, which brings it back above a window that has just come forward.
    watches_ = {
        connect(window, &QWindow::xChanged, this, again),
        connect(window, &QWindow::yChanged, this, again),
        connect(window, &QWindow::widthChanged, this, again),
        connect(window, &QWindow::heightChanged, this, again),
        connect(window, &QWindow::screenChanged, this, again),
        connect(window, &QWindow::windowStateChanged, this, again),
        connect(window, &QWindow::visibilityChanged, this, again),
        connect(window, &QWindow::activeChanged, this, again),
        connect(window, &QObject::destroyed, this, [this] { detach(); }),
    };
    reposition(false);
}

void FloatingOrbWindow::detach() {
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    hide();
    parent_ = nullptr;
}

void FloatingOrbWindow::hide() {
    move_.stop();
    if (!panel_) return;
    panel_->hide();
    panel_->setTransientParent(nullptr);
}

// The panel is a window of its own with its own scene; it is made the first time it shows, so a
// start without an action makes none.
void FloatingOrbWindow::makePanel() {
    if (panel_) return;
    panel_ = std::make_unique<QQuickView>(engine_, nullptr);
    panel_->setObjectName(QStringLiteral("OrbPanel"));
    panel_->setTitle(QStringLiteral("Kiv Tidewell orb"));
    // The panel takes no keyboard focus, which is why press activates the parent window itself.
    panel_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // The format must be set before the native window exists, and without an alpha channel the
    // transparent colour could not show what lies behind.
    QSurfaceFormat format = panel_->format();
    format.setAlphaBufferSize(8);
    panel_->setFormat(format);
    panel_->setColor(Qt::transparent);
    panel_->setResizeMode(QQuickView::SizeViewToRootObject);
    // Equal minimum and maximum sizes pin the panel to its square, whatever size the root object
    // has.
    panel_->setMinimumSize(QSize(side, side));
    panel_->setMaximumSize(QSize(side, side));
    panel_->resize(side, side);
    const int r = static_cast<int>(OrbPlacement::hitRadius);
    // A circle around the panel's centre, so the transparent corners do not take clicks. With a
    // side of 100 and a radius of 30 it would start at 20 and span 60.
    panel_->setMask(QRegion(side / 2 - r, side / 2 - r, 2 * r, 2 * r, QRegion::Ellipse));
    // These must be set before the source, because loading the source creates the root object that
    // receives them.
    panel_->setInitialProperties({{QStringLiteral("orb"), QVariant::fromValue(orbObject_.data())},
                                  {QStringLiteral("host"), QVariant::fromValue(static_cast<QObject*>(this))}});
    panel_->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kiv/Shell/FloatingOrbView.qml")));
}

// Without a parent, only the orb and sheet fields are filled and the geometry keeps its defaults.
OrbPlacement::Input FloatingOrbWindow::input() const {
    OrbPlacement::Input in;
    in.hasSpec = hasSpec_;
    in.sheetOpen = sheetOpen_;
    in.contentLeading = contentLeading_;
    if (!parent_) return in;
    // The frame includes the window's decorations, and the screen area below leaves out space
    // reserved by the desktop.
    const QRect f = parent_->frameGeometry();
    in.frame = OrbPlacement::Rect{double(f.x()), double(f.y()), double(f.width()), double(f.height())};
    if (QScreen* s = parent_->screen()) {
        const QRect a = s->availableGeometry();
        in.screen = OrbPlacement::Rect{double(a.x()), double(a.y()), double(a.width()), double(a.height())};
    }
    const Qt::WindowStates states = parent_->windowStates();
    in.fullScreen = states.testFlag(Qt::WindowFullScreen);
    in.minimised = states.testFlag(Qt::WindowMinimized) || parent_->visibility() == QWindow::Minimized;
    in.visible = parent_->isVisible();
    return in;
}

void FloatingOrbWindow::reposition(bool animated) {
    const auto in = input();
    const auto place = OrbPlacement::place(in);
    if (!place) return hide();
    // The subscription acts only on spec and contentLeading, so a notice about the inset does not
    // lead back here.
    if (orb_->centreInset() != place->inset) orb_->setCentreInset(place->inset);
    makePanel();
    const QPoint target(static_cast<int>(place->x), static_cast<int>(place->y));
    const bool shown = panel_->isVisible();
    if (animated && shown && !qml::AccessibilityState::shared().reduceMotion()) {
        move_.stop();
        // Starts from where the panel is now, so a slide interrupted halfway carries on from there
        // without a jump.
        move_.setStartValue(panelPosition());
        move_.setEndValue(target);
        move_.start();
    } else {
        // A slide still running would overwrite the new position at its next step.
        move_.stop();
        setPanelPosition(target);
    }
    // Hiding cleared the transient parent, so it is set again, and before showing, so that the
    // window system knows the relation when the panel appears.
    if (panel_->transientParent() != parent_) panel_->setTransientParent(parent_);
    if (!shown) panel_->show();
    panel_->raise();
}

void FloatingOrbWindow::setSheetOpen(bool open) {
    if (open == sheetOpen_) return;
    sheetOpen_ = open;
    if (open) return hide();
    // The sheet is still attached while it closes.
    QTimer::singleShot(0, this, [this] { reposition(false); });
}

// Hides ahead of the change; the window's own signals call reposition afterwards.
void FloatingOrbWindow::fullScreenWillChange() { hide(); }

// Before the panel is made this gives the origin, and the setter does nothing.
QPoint FloatingOrbWindow::panelPosition() const { return panel_ ? panel_->position() : QPoint(); }
void FloatingOrbWindow::setPanelPosition(QPoint position) {
    if (panel_) panel_->setGeometry(QRect(position, QSize(side, side)));
}

void FloatingOrbWindow::press() {
    if (parent_) parent_->requestActivate();
    orb_->press();
}

}  // namespace kiv::app
