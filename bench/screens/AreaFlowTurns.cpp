// The Cleanup and Files turns of kiv-bench-screens: the area's screen over a real home against its
// flow's scan alone (the junk engine, or the clutter engine with every part). With --clean it then
// cleans (every item with --tick all, else the default selection) through the review's clean
// button, confirming each question.
// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "AppWindow.h"
#include "AreaPages.h"
#include "ClutterScreen.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"
#include "ScreensBench.h"

namespace kiv::bench {

int areaFlow(const Options& o) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(o.home, ec)) {
        std::fprintf(stderr, "kiv-bench-screens: %s is not a folder\n", o.home.c_str());
        return 2;
    }
    fs::create_directories(o.systemRoot, ec);
    const bool files = o.area == "files";

    auto main = std::make_shared<QtScheduler>();
    AppFacilities facilities = AppFacilities::system(main);
    facilities.locations = Locations(o.home, o.systemRoot, ::getuid());
    facilities.trash = std::make_shared<platform::UserTrash>(o.home, ::getuid());
    auto host = std::make_unique<app::AreaPageHost>(facilities, files ? Area::files : Area::cleanup);
    auto* page = host.get();
    qml::ScanFlowModelObject* flow = files ? page->clutterScreen()->files() : page->cleanupFlow();
    const auto environment = page->environment();

    app::AppOptions options;
    options.page = o.area;
    options.area = files ? Area::files : Area::cleanup;
    options.size = Size{1200, 720};
    QString error;
    auto window = app::AppWindow::open(options, "bench", &error, nullptr, std::move(host));
    if (!window) {
        std::fprintf(stderr, "kiv-bench-screens: %s\n", qPrintable(error));
        return 1;
    }
    QQuickWindow* w = window->window();
    if (!QTest::qWaitForWindowExposed(w)) std::fprintf(stderr, "kiv-bench-screens: the window was not shown\n");

    ScreenTurn turn;
    turn.engine = [&] {
        const ScanContext context = environment->services().makeContext();
        CancellationFlag flag;
        if (files) environment->clutter()->scan(context, ClutterParts{ClutterParts::all}, nullptr, flag);
        else environment->junk()->scan(context, nullptr, flag);
    };
    turn.startOrb = [&]() -> QQuickItem* {
        return flow->screen() == "start" ? find(w->contentItem(), "inlineOrb") : nullptr;
    };
    turn.watch = [&](std::function<void()> changed) {
        return QObject::connect(flow, &qml::ScanFlowModelObject::screenChanged, changed);
    };
    turn.resultsShown = [&] { return flow->screen() == "summary" || flow->screen() == "empty"; };
    turn.backToStart = [&] { flow->backToStart(); };
    runTurns(w, turn, o.rounds, o.clean);

    if (o.clean && flow->screen() == "summary") {
        if (o.tickAll) {
            QStringList all;
            for (const auto& item : flow->core()->result().items()) all << QString::fromStdString(item.id);
            flow->setSelection(all);
        }
        click(w, find(w->contentItem(), "reviewAll"));
        spin([&] { return find(w->contentItem(), "ReviewView") && find(w->contentItem(), "clean"); }, 30);
        QQuickItem* cleanButton = find(find(w->contentItem(), "ReviewView"), "clean");
        if (!cleanButton) {
            std::fprintf(stderr, "kiv-bench-screens: no clean button on the review\n");
            return 1;
        }
        QTest::qWait(300);
        click(w, cleanButton);
        spin([&] { return flow->screen() == "done" || !flow->question().isEmpty(); }, 600);
        while (!flow->question().isEmpty()) {
            std::printf("asked %s\n", qPrintable(flow->question()));
            flow->confirmClean();
            spin([&] { return flow->screen() == "done" || !flow->question().isEmpty(); }, 600);
        }
        spin([&] { return flow->screen() == "done"; }, 600);
        const auto& report = flow->core()->report();
        std::printf("removed %lld %lld\nproblems %zu\n", static_cast<long long>(report.removedCount()),
                    static_cast<long long>(report.freedBytes()), report.problems().size());
    }
    return 0;
}

}  // namespace kiv::bench
