// The app's own window in the test's own process: the test program's main starts a private Xvfb,
// a QApplication on it and an animation clock that moves only when a test moves it; an
// AppWindowFixture then opens the shell's window with the given options (a page, its area and
// surface, an appearance) and drives it with QTest: clicks, presses, hover and keys at items,
// grabbed pixels, and QML made on the spot inside the page.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>

#include "AppOptions.h"
#include "AppWindow.h"

namespace kiv::test {

// A program that needs more of a desktop than the X server (a window manager, a session bus)
// registers it from a static initialiser; main runs it with the display set, before the
// application starts.
struct DesktopSetUp {
    explicit DesktopSetUp(std::function<void()> setUp);
};

// The animation time of one tick.
inline constexpr int animationFrame = 16;
// Moves every Qt Quick animation on by `ms` of animation time, in whole frames (rounded up).
void advanceAnimations(int ms);

// How far two colours are apart: the largest difference of their red, green and blue, 0 to 255.
int colourDistance(const QColor& a, const QColor& b);
// `over` drawn at `opacity` on `under`, both opaque results.
QColor blend(const QColor& under, const QColor& over, double opacity);

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                                                \
    EXPECT_LE(::kiv::test::colourDistance(actual, expected), tolerance)                                \
        << "got " << (actual).name().toStdString() << ", expected " << (expected).name().toStdString()

// The item of that objectName below `item` (in the visual tree, else among its QObject
// children), or null with a test failure.
QQuickItem* child(QQuickItem* item, const char* name);
// A property of the item's attached object of a type ("QQuickAccessibleAttached"): Qt's attached
// objects are private types, their properties ordinary ones. Empty without one.
QString attached(const QQuickItem* item, const char* type, const char* property);

// The item of that objectName in the window, searched through the item tree (popups and repeated
// items included); null when there is none.
QQuickItem* findItem(QQuickWindow* window, const QString& name);

class AppWindowFixture {
public:
    // The options' page unless told; the appearance light unless told, so pixels do not follow
    // the desktop. FinderActions reveal through `fileViewer` when one is given.
    explicit AppWindowFixture(app::AppOptions options, std::shared_ptr<platform::FileViewer> fileViewer = nullptr);
    // The page over a host the test made, in place of the one the page would make.
    AppWindowFixture(app::AppOptions options, std::unique_ptr<app::PageHost> host);
    ~AppWindowFixture();

    bool ok() const { return window_ != nullptr; }
    QQuickWindow* window() const;
    app::AppWindow* app() const { return app_.get(); }
    QQuickItem* page() const;

    // The item of that objectName in the window (popups included), or null with a test failure.
    QQuickItem* item(const QString& name) const;
    // Items declared in `qml` (QtQuick, QtQuick.Controls as Controls and Kiv.DesignSystem are
    // imported), made inside the page so that they inherit its environment.
    QQuickItem* make(const QByteArray& qml);

    QImage grab();
    // The pixel under a point of an item (its centre unless told), in a grab.
    static QColor pixel(const QImage& grab, const QQuickItem* item, QPointF local);
    QColor pixel(const QQuickItem* item, QPointF local);

    // Pointer and keys, at an item's point (its centre unless told), in window coordinates.
    void press(const QQuickItem* item, QPointF local = {-1, -1});
    void release(const QQuickItem* item, QPointF local = {-1, -1});
    void click(const QQuickItem* item, QPointF local = {-1, -1});
    void hover(const QQuickItem* item, QPointF local = {-1, -1});
    // The pointer moves to a window corner where no control stands.
    void hoverAway();
    void key(Qt::Key key);
    // Runs what is queued, polishes and draws.
    void settle();

private:
    AppWindowFixture(app::AppOptions options, std::shared_ptr<platform::FileViewer> fileViewer,
                     std::unique_ptr<app::PageHost> host);
    QPoint at(const QQuickItem* item, QPointF local) const;
    std::unique_ptr<app::AppWindow> app_;
    QQuickWindow* window_ = nullptr;
};

}  // namespace kiv::test
