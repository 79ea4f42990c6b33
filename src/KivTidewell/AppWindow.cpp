/*
 * Opens the app's window from the parsed options and makes the side windows. The path through
 * open() is fixed: page host, shared appearance and motion, engine set-up, loading Main.qml, and
 * only then the page's area and surface, because the page item does not exist earlier. A failed
 * host or load gives null and the reason. The appearance is shared by the windows, so each gets
 * its palette once when made and again at each change.
 */
#include "AppWindow.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSizeF>
#include <QUrl>

#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/AreaTypes.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/Environment.h"
#include "DesignSystemQml/FinderActions.h"
#include "DesignSystemQml/LooksAdapter.h"
#include "FramePacer.h"
#include "SampleFiles.h"
#include "WindowConfigurator.h"

namespace kiv::app {

namespace {
// A name outside the table falls back to the first page; parseOptions refuses such names, so this
// matters for options filled in by code. The length is passed because a string_view does not
// promise a terminating zero.
QString pageFile(const std::string& name) {
    for (const auto& p : pages())
        if (p.name == name) return QString::fromUtf8(p.file.data(), static_cast<qsizetype>(p.file.size()));
    return QString::fromUtf8(pages().front().file.data(), static_cast<qsizetype>(pages().front().file.size()));
}
}  // namespace

std::unique_ptr<AppWindow> AppWindow::open(const AppOptions& options, const QString& versionText, QString* error,
                                           std::shared_ptr<platform::FileViewer> fileViewer,
                                           std::unique_ptr<PageHost> host) {
    std::unique_ptr<AppWindow> w(new AppWindow);
    QString hostError;
    // A null host with no error text means the page needs nothing from C++, and it then gets empty
    // properties. That is why the text and not the pointer decides whether to give up.
    w->host_ = host ? std::move(host) : makePageHost(options, &hostError);
    if (!hostError.isEmpty()) {
        if (error) *error = hostError;
        return nullptr;
    }
    // With an appearance option the portal is not started, so the desktop's setting does not
    // replace the option's. The same holds for motion below.
    auto& appearance = qml::AppearanceState::shared();
    if (options.appearance)
        appearance.setAppearance(*options.appearance == "dark" ? Appearance::dark : Appearance::light);
    else
        w->portal_.start();
    // The option only ever turns motion off; without it the desktop decides, and motion is on
    // until it says otherwise.
    qml::AccessibilityState::shared().setReduceMotion(options.reduceMotion);
    if (!options.reduceMotion) w->motion_.start();

    qml::prepareEngine(w->engine_);
    qml::FinderActions::setFileViewer(w->engine_, fileViewer ? std::move(fileViewer) : platform::makeDesktopFileViewer());
    SampleFiles::registerType();
    registerWindowChromeTypes();
    // Context properties have to be set before the load, because the QML's bindings look these
    // names up while its objects are being made.
    w->engine_.rootContext()->setContextProperty(QStringLiteral("appVersion"), versionText);
    w->engine_.rootContext()->setContextProperty(QStringLiteral("floatingOrbOption"), options.floatingOrb);
    const Size size = options.size.value_or(Layout::windowSize);
    QVariantMap initial{
        {QStringLiteral("pageSource"), QUrl(QStringLiteral("qrc:/qt/qml/Kiv/Shell/") + pageFile(options.page))},
        {QStringLiteral("startSize"), QSizeF(size.width, size.height)},
        {QStringLiteral("pageProperties"), w->host_ ? w->host_->properties() : QVariantMap()},
        {QStringLiteral("isMain"), options.page == "main"},
    };
    // The main window opens centred on the free area of the screen it opens on, placed before it
    // maps so that a window manager never sees it elsewhere.
    if (options.page == "main")
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // On a free area of 1920x1040 at 0,0 the centre is 959,519, so a 1200x720 window opens
            // at 359,159. Without a primary screen neither x nor y is set.
            const QPoint at = screen->availableGeometry().center() - QPoint(int(size.width) / 2, int(size.height) / 2);
            initial.insert(QStringLiteral("x"), at.x());
            initial.insert(QStringLiteral("y"), at.y());
        }
    w->engine_.setInitialProperties(initial);
    // The lambda writes to this local list by reference, so the connection must end before the
    // function returns. It is cut right after the load, which is finished by then for a qrc URL.
    QStringList problems;
    auto collect = QObject::connect(&w->engine_, &QQmlApplicationEngine::warnings, &w->engine_,
                                    [&problems](const QList<QQmlError>& list) {
                                        for (const auto& e : list) problems.append(e.toString());
                                    });
    w->engine_.load(QUrl(QStringLiteral("qrc:/qt/qml/Kiv/Shell/Main.qml")));
    QObject::disconnect(collect);
    if (!w->engine_.rootObjects().isEmpty()) w->window_ = qobject_cast<QQuickWindow*>(w->engine_.rootObjects().first());
    QQuickItem* page = w->window_ ? w->page() : nullptr;
    // Testing the page and not just the window also catches a page file that failed inside a
    // window that loaded. Warnings alone do not fail the opening; they only supply the reason when
    // the page is missing.
    if (!page) {
        if (error) *error = problems.isEmpty() ? QStringLiteral("the window did not load") : problems.join(QLatin1Char('\n'));
        return nullptr;
    }

    auto* env = qobject_cast<qml::EnvironmentValues*>(qmlAttachedPropertiesObject<qml::Environment>(page, true));
    env->setArea(options.area ? static_cast<int>(*options.area) : qml::Areas::noArea);
    env->setSurface(static_cast<int>(options.surface));

    QQuickWindow* window = w->window_;
    FramePacer::attach(window);
    // The signal tells only of later changes, so the present appearance is applied by hand first.
    // The window is the connection's context, which ends the connection when the window is
    // destroyed.
    qml::applyPalette(window, appearance.appearance());
    QObject::connect(&appearance, &qml::AppearanceState::changed, window,
                     [window] { qml::applyPalette(window, qml::AppearanceState::shared().appearance()); });
    return w;
}

QQuickWindow* makeSideWindow(QQmlEngine& engine, const QString& file, const QString& property, QObject* value,
                             const QString& name) {
    // The component may go at the end of this function, as the window it made does not depend on
    // it. The window has no parent here, so the caller has to see to its end.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Kiv/Shell/") + file));
    auto* made = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{property, QVariant::fromValue(value)}}));
    if (!made) {
        qWarning("The window %s cannot be made: %s", qPrintable(name), qPrintable(component.errorString()));
        return nullptr;
    }
    made->setObjectName(name);
    FramePacer::attach(made);
    auto& appearance = qml::AppearanceState::shared();
    qml::applyPalette(made, appearance.appearance());
    QObject::connect(&appearance, &qml::AppearanceState::changed, made,
                     [made] { qml::applyPalette(made, qml::AppearanceState::shared().appearance()); });
    return made;
}

AppWindow::~AppWindow() {
    // The window goes with the engine's root objects; disconnect first, as the palette follows the
    // shared appearance.
    if (window_) QObject::disconnect(&qml::AppearanceState::shared(), nullptr, window_, nullptr);
}

// Looked up at each call through the loader, so it gives the item loaded now, or null when there
// is no window, no loader or nothing loaded.
QQuickItem* AppWindow::page() const {
    auto* loader = window_ ? window_->findChild<QQuickItem*>(QStringLiteral("pageLoader")) : nullptr;
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

}  // namespace kiv::app
