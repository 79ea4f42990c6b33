// The app's window as the shell sets it up, apart from the entry so that tests open the very same
// window in their own process: the appearance (the option's, else the desktop's), the Controls
// palette and body font that follow it, Reduce Motion (the option's, else the desktop's), the
// window's size (the smallest size lowered to it when smaller) and the page, whose root carries
// the option's area and surface. Pages read `floatingOrbOption`; the file viewer behind
// FinderActions is the desktop's unless one is handed in.
#pragma once

#include <QQmlApplicationEngine>
#include <QString>

#include <memory>

#include "AppOptions.h"
#include "PageHosts.h"
#include "PlatformKit/FileViewer.h"
#include "PortalSettings.h"

class QQuickItem;
class QQuickWindow;

namespace kiv::app {

// A window of the shell's own beside the main one (settings, the menu-bar panel), made from the
// QML `file` with one initial property, named `name`, its palette following the appearance. Null,
// with the reason logged, when it does not load.
QQuickWindow* makeSideWindow(QQmlEngine& engine, const QString& file, const QString& property, QObject* value,
                             const QString& name);

class AppWindow {
public:
    // None, with `error` saying why, when the window's QML does not load.
    // A `host` handed in stands in for the one the options' page would make.
    static std::unique_ptr<AppWindow> open(const AppOptions& options, const QString& versionText, QString* error = nullptr,
                                           std::shared_ptr<platform::FileViewer> fileViewer = nullptr,
                                           std::unique_ptr<PageHost> host = nullptr);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    QQuickWindow* window() const { return window_; }
    // The root item of the page the options named.
    QQuickItem* page() const;
    QQmlEngine& engine() { return engine_; }
    // What the page was made with in C++, if it needed anything.
    PageHost* pageHost() const { return host_.get(); }

private:
    AppWindow() = default;
    // Before the engine, so the page's items go before what they refer to.
    std::unique_ptr<PageHost> host_;
    QQmlApplicationEngine engine_;
    PortalAppearance portal_;
    PortalReduceMotion motion_;
    QQuickWindow* window_ = nullptr;
};

}  // namespace kiv::app
