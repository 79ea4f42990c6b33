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

    if (!o.clean) return 0;
    if (flow->screen() != "summary") {
        std::fprintf(stderr, "kiv-bench-screens: nothing to clean, the scan ended on %s\n", qPrintable(flow->screen()));
        return 1;
    }
    if (o.tickAll) {
        QStringList all;
        for (const auto& item : flow->core()->result().items()) all << QString::fromStdString(item.id);
        flow->setSelection(all);
    }
    click(w, find(w->contentItem(), "reviewAll"));
    QQuickItem* cleanButton = nullptr;
    spin([&] { return (cleanButton = find(find(w->contentItem(), "ReviewView"), "clean")) != nullptr; }, 30);
    if (!cleanButton) {
        std::fprintf(stderr, "kiv-bench-screens: no clean button on the review\n");
        return 1;
    }
    // A clean button that is off takes no press: nothing is ticked (Files ticks nothing itself).
    QTest::qWait(300);
    if (!cleanButton->isEnabled()) {
        std::fprintf(stderr, "kiv-bench-screens: nothing is ticked, so there is nothing to clean (try --tick all)\n");
        std::printf("removed 0 0\nproblems 0\n");
        return 0;
    }
    click(w, cleanButton);
    // The question on screen, the review's own or the flow's: each is a dialog with these items.
    const auto shownQuestion = [&] { return find(w->contentItem(), "questionTitle"); };
    const auto asking = [&] { return flow->screen() == "done" || shownQuestion() != nullptr; };
    if (!spin(asking, 600)) {
        std::fprintf(stderr, "kiv-bench-screens: the clean button led nowhere (screen %s)\n", qPrintable(flow->screen()));
        return 1;
    }
    while (QQuickItem* question = shownQuestion()) {
        std::printf("asked %s\n", qPrintable(question->property("text").toString()));
        std::fflush(stdout);
        QTest::qWait(300);
        QQuickItem* confirm = find(w->contentItem(), "confirmClean");
        if (!confirm) {
            std::fprintf(stderr, "kiv-bench-screens: the question has no confirm button\n");
            return 1;
        }
        click(w, confirm);
        spin([&] { return shownQuestion() == nullptr; }, 30);
        if (!spin(asking, 3600)) {
            std::fprintf(stderr, "kiv-bench-screens: the clean did not end (screen %s)\n", qPrintable(flow->screen()));
            return 1;
        }
    }
    const auto& report = flow->core()->report();
    std::printf("removed %lld %lld\nproblems %zu\n", static_cast<long long>(report.removedCount()),
                static_cast<long long>(report.freedBytes()), report.problems().size());
    return 0;
}

}  // namespace kiv::bench
