#include "WindowTestSupport.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "ScreenshotTaker.h"
#include "WindowShape.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ScanFlowPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_SmartScanPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_CleanupFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ClutterFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_OnboardingPlugin)

namespace kiv::test {

namespace {
// Animation time that stands still until a test moves it, so no test depends on the machine's
// speed. With Qt Quick's fixed animation step (set in main) every tick is one frame, whatever
// the clocks say; the driver's own time only keeps the animation system from reading the wall
// clock while it runs.
class SteppedAnimationDriver : public QAnimationDriver {
public:
    // Like Qt's own driver, it counts from its start.
    SteppedAnimationDriver() {
        connect(this, &QAnimationDriver::started, this, [this] { now_ = 0; });
    }
    qint64 elapsed() const override { return now_; }
    void tick() {
        now_ += animationFrame;
        advance();
    }

private:
    qint64 now_ = 0;
};

SteppedAnimationDriver* clock = nullptr;

std::function<void()>& desktopSetUp() {
    static std::function<void()> setUp;
    return setUp;
}
}  // namespace

DesktopSetUp::DesktopSetUp(std::function<void()> setUp) { desktopSetUp() = std::move(setUp); }

void advanceAnimations(int ms) {
    // Animations begin on the event loop's next turn; let them, then tick frame by frame.
    QCoreApplication::processEvents();
    for (int done = 0; done < ms; done += animationFrame) {
        clock->tick();
        QCoreApplication::processEvents();
    }
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor blend(const QColor& under, const QColor& over, double opacity) {
    auto mix = [opacity](int u, int o) { return static_cast<int>(std::lround(u + (o - u) * opacity)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

QQuickItem* child(QQuickItem* item, const char* name) {
    // Items a Repeater or Loader makes hang in the visual tree only.
    const QString wanted = QString::fromUtf8(name);
    std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* i) -> QQuickItem* {
        for (QQuickItem* c : i->childItems()) {
            if (c->objectName() == wanted) return c;
            if (auto f = search(c)) return f;
        }
        return nullptr;
    };
    QQuickItem* found = item ? search(item) : nullptr;
    if (!found && item) found = item->findChild<QQuickItem*>(wanted);
    if (!found) ADD_FAILURE() << "no " << name << " in " << (item ? item->objectName().toStdString() : "nothing");
    return found;
}

QString attached(const QQuickItem* item, const char* type, const char* property) {
    for (const QObject* c : item->children())
        if (c->inherits(type)) return c->property(property).toString();
    return {};
}

AppWindowFixture::AppWindowFixture(app::AppOptions options, std::shared_ptr<platform::FileViewer> fileViewer)
    : AppWindowFixture(std::move(options), std::move(fileViewer), nullptr) {}

AppWindowFixture::AppWindowFixture(app::AppOptions options, std::unique_ptr<app::PageHost> host)
    : AppWindowFixture(std::move(options), nullptr, std::move(host)) {}

AppWindowFixture::AppWindowFixture(app::AppOptions options, std::shared_ptr<platform::FileViewer> fileViewer,
                                   std::unique_ptr<app::PageHost> host) {
    if (!options.appearance) options.appearance = "light";
    QString error;
    app_ = app::AppWindow::open(options, QStringLiteral("Version 1.0 (1)"), &error, std::move(fileViewer), std::move(host));
    if (!app_) {
        ADD_FAILURE() << "the window did not open: " << error.toStdString();
        return;
    }
    window_ = app_->window();
    if (!QTest::qWaitForWindowExposed(window_)) {
        ADD_FAILURE() << "the window was never shown";
        window_ = nullptr;
        return;
    }
    settle();
}

AppWindowFixture::~AppWindowFixture() {
    app_.reset();
    // Deferred deletions of the window's items run before the next test opens its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QQuickWindow* AppWindowFixture::window() const { return window_; }
QQuickItem* AppWindowFixture::page() const { return app_ ? app_->page() : nullptr; }

QQuickItem* findItem(QQuickWindow* window, const QString& name) {
    if (!window) return nullptr;
    if (window->contentItem()->objectName() == name) return window->contentItem();
    // Popups and repeated items hang under other items, outside the QObject tree of the page.
    std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* i) -> QQuickItem* {
        for (QQuickItem* c : i->childItems()) {
            if (c->objectName() == name) return c;
            if (auto f = search(c)) return f;
        }
        return nullptr;
    };
    QQuickItem* found = search(window->contentItem());
    return found ? found : window->findChild<QQuickItem*>(name);
}

QQuickItem* AppWindowFixture::item(const QString& name) const {
    QQuickItem* found = findItem(window_, name);
    if (!found) ADD_FAILURE() << "no item named " << name.toStdString();
    return found;
}

QQuickItem* AppWindowFixture::make(const QByteArray& qml) {
    QQuickItem* parent = page();
    if (!parent) return nullptr;
    QQmlComponent component(&app_->engine());
    component.setData("import QtQuick\nimport QtQuick.Controls as Controls\nimport Kiv.DesignSystem\n" + qml,
                      QUrl(QStringLiteral("qrc:/test/made.qml")));
    // Made in the page's context and under the page, so its environment and ids reach it.
    QObject* made = component.beginCreate(qmlContext(parent));
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        ADD_FAILURE() << "the QML did not make an item: " << component.errorString().toStdString();
        delete made;
        return nullptr;
    }
    item->setParentItem(parent);
    item->setParent(parent);
    component.completeCreate();
    settle();
    return item;
}

QImage AppWindowFixture::grab() {
    settle();
    return window_ ? kiv::app::WindowShape::onScreen(window_->grabWindow(), window_) : QImage();
}

QColor AppWindowFixture::pixel(const QImage& grab, const QQuickItem* item, QPointF local) {
    if (local.x() < 0) local = QPointF(item->width() / 2, item->height() / 2);
    QPointF p = item->mapToScene(local) * grab.devicePixelRatio();
    return grab.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

QColor AppWindowFixture::pixel(const QQuickItem* item, QPointF local) { return pixel(grab(), item, local); }

QPoint AppWindowFixture::at(const QQuickItem* item, QPointF local) const {
    if (local.x() < 0) local = QPointF(item->width() / 2, item->height() / 2);
    return item->mapToScene(local).toPoint();
}

void AppWindowFixture::press(const QQuickItem* item, QPointF local) {
    QTest::mousePress(window_, Qt::LeftButton, {}, at(item, local));
    settle();
}

void AppWindowFixture::release(const QQuickItem* item, QPointF local) {
    QTest::mouseRelease(window_, Qt::LeftButton, {}, at(item, local));
    settle();
}

void AppWindowFixture::click(const QQuickItem* item, QPointF local) {
    QTest::mouseClick(window_, Qt::LeftButton, {}, at(item, local));
    settle();
}

void AppWindowFixture::hover(const QQuickItem* item, QPointF local) {
    QTest::mouseMove(window_, at(item, local));
    settle();
}

void AppWindowFixture::hoverAway() {
    QTest::mouseMove(window_, QPoint(window_->width() - 2, window_->height() - 2));
    settle();
}

void AppWindowFixture::key(Qt::Key k) {
    QTest::keyClick(window_, k);
    settle();
}

void AppWindowFixture::settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace kiv::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    kiv::test::Xvfb x;
    if (x.display().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // One thread draws and runs the animations, so a grab shows the state the test left.
    ::setenv("QSG_RENDER_LOOP", "basic", 1);
    // Every animation tick is one frame of 16 ms, never a measured time.
    ::setenv("QSG_FIXED_ANIMATION_STEP", "1", 1);
    // Qt warns as root without a private runtime folder.
    kiv::test::TempDir runtime("kiv-runtime");
    ::chmod(runtime.path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // No desktop's colour scheme: the fixture names the appearance.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime.path() + "/no-bus").c_str(), 1);

    if (kiv::test::desktopSetUp()) kiv::test::desktopSetUp()();

    kiv::app::installMessageHandler();
    int result = 0;
    {
        QApplication app(argc, argv);
        kiv::test::SteppedAnimationDriver driver;
        driver.install();
        kiv::test::clock = &driver;
        result = RUN_ALL_TESTS();
        kiv::test::clock = nullptr;
        driver.uninstall();
    }
    return result;
}
