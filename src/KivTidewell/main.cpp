// The app's entry. It opens the main window, whose page builds the object graph, which lives
// until the process ends; --page names a developer page instead, which runs over its own host and
// builds no graph. The app is a QApplication
// because the menu-bar item needs widgets' system tray. A process that builds the graph and has
// not handed its start over holds the app lock.
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "CleanerCore/Locations.h"
#include "KivTidewell/AppLock.h"

#include "AppDelegate.h"
#include "AppOptions.h"
#include "AppWindow.h"
#include "MainWindowModel.h"
#include "OutsideStart.h"
#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/MainBundle.h"
#include "QuitOnSignal.h"
#include "ScreenshotTaker.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ScanFlowPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_SmartScanPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_CleanupFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ClutterFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_OnboardingPlugin)

int main(int argc, char** argv) {
    kiv::app::installMessageHandler();
    QApplication app(argc, argv);
    kiv::app::QuitOnSignal quitOnSignal;

    std::vector<std::string> arguments;
    for (const QString& a : app.arguments().mid(1)) arguments.push_back(a.toStdString());
    kiv::app::OutsideStart outside;
    if (!outside.take(arguments)) return 2;
    auto parsed = kiv::app::parseOptions(arguments);
    if (auto error = std::get_if<kiv::app::OptionsError>(&parsed)) {
        std::fprintf(stderr, "Kiv Tidewell: %s\n%s\n", error->message.c_str(), kiv::app::usage().c_str());
        return 2;
    }
    const auto& options = std::get<kiv::app::AppOptions>(parsed);
    const bool standalone = options.screenshot || options.page != kiv::app::pages().front().name;
    if (auto status = outside.begin(standalone)) return *status;
    // A process that builds the graph and has not handed over holds the lock for its whole life:
    // two apps would overwrite each other's settings.
    std::optional<kiv::AppLock> lock;
    if (options.page == "main") {
        std::string lockError;
        lock = kiv::AppLock::take(kiv::Locations::current().ownSupportFolder(), &lockError);
        if (!lock) {
            std::fprintf(stderr, "%s\n", kiv::AppLock::heldMessage);
            return 1;
        }
        if (!lock->holds()) std::fprintf(stderr, "Kiv Tidewell: the app lock cannot be taken: %s\n", lockError.c_str());
    }

    auto info = kiv::platform::readBundleInfo(kiv::platform::mainBundlePath());
    if (!info) {
        std::fprintf(stderr, "Kiv Tidewell: the app bundle's Info.plist is missing or incomplete\n");
        return 1;
    }
    QApplication::setApplicationName(QString::fromStdString(info->name));
    QApplication::setApplicationVersion(QString::fromStdString(info->version));
    QApplication::setOrganizationDomain(QString::fromStdString(info->identifier));

    QString error;
    auto window = kiv::app::AppWindow::open(
        options, QStringLiteral("Version %1 (%2)").arg(QString::fromStdString(info->version), QString::fromStdString(info->build)),
        &error);
    if (!window) {
        std::fprintf(stderr, "Kiv Tidewell: %s\n", qPrintable(error));
        return 1;
    }

    // The app proper: its window is the one links and intents bring up.
    std::unique_ptr<kiv::app::AppDelegate> delegate;
    std::weak_ptr<kiv::AppEnvironment> graph;
    if (auto* host = dynamic_cast<kiv::app::MainPageHost*>(window->pageHost())) {
        window->window()->setObjectName(QStringLiteral("main"));
        graph = host->model()->core();
        outside.serve(host->model()->core(), QCoreApplication::applicationFilePath().toStdString());
        // The app proper launches, the alert monitor last; a developer page does not.
        delegate = std::make_unique<kiv::app::AppDelegate>(host->model()->environment());
        delegate->start(window->window());
    }

    std::unique_ptr<kiv::app::ScreenshotTaker> screenshot;
    if (options.screenshot)
        screenshot = std::make_unique<kiv::app::ScreenshotTaker>(window->window(), QString::fromStdString(*options.screenshot),
                                                                 QString::fromStdString(options.tree.value_or("")));
    const int code = app.exec();
    // A job still queued for the main thread (a background check that finished as the app quit)
    // can hold the last of the graph. The application would delete it at its end while holding its
    // queue's lock, and the graph's own objects, going with it, wait for that lock: the process
    // would never end. So the graph goes here, with the queue dropped outside that lock, waiting a
    // little for work still running on the pool to hand it back.
    screenshot.reset();
    delegate.reset();
    window.reset();
    outside.stop();
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::removePostedEvents(nullptr);
        if (graph.expired()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QCoreApplication::removePostedEvents(nullptr);
    return code;
}
