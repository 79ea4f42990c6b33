// The Cleanup and Files turns of kiv-bench-screens: the area's screen over a real home against its
// flow's scan alone (the junk engine, or the clutter engine with every part). With --clean it then
// cleans (every item with --tick all, else the default selection) through the review's clean
// button, confirming each question.
// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>
#include <string>

#include "BenchWindow.h"
#include "AreaPages.h"
#include "ClutterScreen.h"
#include "ScanFlowModelObject.h"
#include "ScreensBench.h"

namespace kiv::bench {

int areaFlow(const Options& o) {
    auto facilities = homeFacilities(o);
    if (!facilities) return 2;
    const bool files = o.area == "files";
    auto host = std::make_unique<app::AreaPageHost>(*facilities, files ? Area::files : Area::cleanup);
    auto* page = host.get();
    qml::ScanFlowModelObject* flow = files ? page->clutterScreen()->files() : page->cleanupFlow();
    const auto environment = page->environment();

    auto window = openWindow(o.area, files ? Area::files : Area::cleanup, std::move(host));
    if (!window) return 1;
    QQuickWindow* w = window->window();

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
