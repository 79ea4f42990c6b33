// The app's entry. For now it opens the design system's window: the tokens, the area themes and
// a treemap, or the fonts with --page fonts. The app is a QApplication because the menu-bar item
// needs widgets' system tray.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include "AppOptions.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/MainBundle.h"
#include "PortalAppearance.h"
#include "ScreenshotTaker.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)

int main(int argc, char** argv) {
    kiv::app::installMessageHandler();
    QApplication app(argc, argv);

    std::vector<std::string> arguments;
    for (const QString& a : app.arguments().mid(1)) arguments.push_back(a.toStdString());
    auto parsed = kiv::app::parseOptions(arguments);
    if (auto error = std::get_if<kiv::app::OptionsError>(&parsed)) {
        std::fprintf(stderr, "Kiv Tidewell: %s\nusage: Kiv Tidewell [--screenshot FILE] [--appearance light|dark] [--page tokens|fonts]\n",
                     error->message.c_str());
        return 2;
    }
    const auto& options = std::get<kiv::app::AppOptions>(parsed);

    auto info = kiv::platform::readBundleInfo(kiv::platform::mainBundlePath());
    if (!info) {
        std::fprintf(stderr, "Kiv Tidewell: the app bundle's Info.plist is missing or incomplete\n");
        return 1;
    }
    QApplication::setApplicationName(QString::fromStdString(info->name));
    QApplication::setApplicationVersion(QString::fromStdString(info->version));
    QApplication::setOrganizationDomain(QString::fromStdString(info->identifier));

    kiv::app::PortalAppearance portal;
    if (options.appearance)
        kiv::qml::AppearanceState::shared().setAppearance(*options.appearance == "dark" ? kiv::Appearance::dark
                                                                                         : kiv::Appearance::light);
    else
        portal.start();

    QQmlApplicationEngine engine;
    kiv::qml::prepareEngine(engine);
    engine.rootContext()->setContextProperty(
        QStringLiteral("appVersion"),
        QStringLiteral("Version %1 (%2)").arg(QString::fromStdString(info->version), QString::fromStdString(info->build)));
    engine.rootContext()->setContextProperty(QStringLiteral("startPage"), QString::fromStdString(options.page));
    engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;

    std::unique_ptr<kiv::app::ScreenshotTaker> screenshot;
    if (options.screenshot)
        screenshot = std::make_unique<kiv::app::ScreenshotTaker>(window, QString::fromStdString(*options.screenshot));
    return app.exec();
}
