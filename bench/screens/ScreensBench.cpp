// The Cleanup or Files screen over a real home, against its engine alone. It builds the app's
// graph over <home> (system folders rooted at DIR, by default an empty <home>.system), opens the
// area's screen in the app's window and, each round, first runs the flow's scan alone on a worker
// with a context from the same services and no window, then clicks the start orb and waits for the
// first frame of the results screen, recording the frame intervals and the lateness of a 10 ms
// main-thread timer meanwhile. With --clean it then cleans (every item with --tick all, else the
// default selection) through the review's clean button, confirming each question. Needs a display.
//   kiv-bench-screens <cleanup|files> <home> [--rounds N] [--clean] [--tick default|all] [--system-root DIR]
// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest/QTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "AreaPages.h"
#include "ClutterScreen.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ScanFlowPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_CleanupFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ClutterFeaturePlugin)

namespace kiv {
namespace {

using Steady = std::chrono::steady_clock;
double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

struct Options {
    std::string area, home, systemRoot;
    int rounds = 5;
    bool clean = false;
    bool tickAll = false;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 3) return false;
    o.area = argv[1];
    o.home = argv[2];
    if (o.area != "cleanup" && o.area != "files") return false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--clean") {
            o.clean = true;
        } else if (i + 1 < argc && a == "--rounds") {
            o.rounds = std::atoi(argv[++i]);
        } else if (i + 1 < argc && a == "--tick") {
            const std::string v = argv[++i];
            if (v != "default" && v != "all") return false;
            o.tickAll = v == "all";
        } else if (i + 1 < argc && a == "--system-root") {
            o.systemRoot = argv[++i];
        } else {
            return false;
        }
    }
    if (o.systemRoot.empty()) o.systemRoot = o.home + ".system";
    return o.rounds > 0;
}

QQuickItem* find(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    for (QQuickItem* c : item->childItems()) {
        if (c->objectName() == name && c->isVisible()) return c;
        if (QQuickItem* f = find(c, name)) return f;
    }
    return nullptr;
}

void click(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Runs the loop until `done`, or gives up after `seconds`.
bool spin(const std::function<bool()>& done, double seconds = 600) {
    const auto start = Steady::now();
    while (!done()) {
        if (since(start) > seconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

int run(const Options& o) {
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

    // Frames and the main thread's lateness, recorded only while a screen turn runs.
    std::mutex lock;
    std::vector<double> frames;
    std::vector<double> gaps;
    std::atomic<bool> recording{false}, resultsShown{false}, resultsSwapped{false};
    Steady::time_point lastFrame{}, swappedAt{};
    QObject::connect(
        w, &QQuickWindow::frameSwapped, w,
        [&] {
            const auto now = Steady::now();
            std::lock_guard g(lock);
            if (recording && lastFrame != Steady::time_point{})
                frames.push_back(std::chrono::duration<double, std::milli>(now - lastFrame).count());
            lastFrame = now;
            if (resultsShown && !resultsSwapped) {
                swappedAt = now;
                resultsSwapped = true;
            }
        },
        Qt::DirectConnection);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    auto lastTick = Steady::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Steady::now();
        if (recording) gaps.push_back(std::chrono::duration<double, std::milli>(now - lastTick).count() - 10);
        lastTick = now;
    });
    tick.start();

    const auto engineScan = [&] {
        const ScanContext context = environment->services().makeContext();
        CancellationFlag flag;
        if (files) return environment->clutter()->scan(context, ClutterParts{ClutterParts::all}, nullptr, flag);
        return environment->junk()->scan(context, nullptr, flag);
    };

    std::vector<double> engine, screen, overhead;
    for (int round = 1; round <= o.rounds; ++round) {
        // The engine alone, on a worker; the loop turns for the context's main-thread reads.
        auto started = Steady::now();
        auto alone = std::async(std::launch::async, engineScan);
        spin([&] { return alone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        alone.get();
        const double e = since(started);

        // The screen: the start orb until the first frame of the results.
        spin([&] { return flow->screen() == "start" && find(w->contentItem(), "inlineOrb"); });
        QQuickItem* orb = find(w->contentItem(), "inlineOrb");
        resultsShown = resultsSwapped = false;
        {
            std::lock_guard g(lock);
            lastFrame = {};
        }
        lastTick = Steady::now();
        recording = true;
        started = Steady::now();
        auto watch = QObject::connect(flow, &qml::ScanFlowModelObject::screenChanged, [&] {
            if (flow->screen() == "summary" || flow->screen() == "empty") {
                resultsShown = true;
                w->update();
            }
        });
        click(w, orb);
        spin([&] { return resultsSwapped.load(); });
        recording = false;
        QObject::disconnect(watch);
        double s;
        {
            std::lock_guard g(lock);
            s = std::chrono::duration<double>(swappedAt - started).count();
        }
        std::printf("round %d engine_s %.3f screen_s %.3f\n", round, e, s);
        std::fflush(stdout);
        engine.push_back(e);
        screen.push_back(s);
        overhead.push_back((s - e) * 1000);
        if (round < o.rounds || !o.clean) flow->backToStart();
    }
    std::printf("engine_s %.3f\nscreen_s %.3f\noverhead_ms %.1f\nframe_p99_ms %.1f\nmain_gap_max_ms %.1f\n",
                median(engine), median(screen), median(overhead), percentile(frames, 0.99),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
    std::fflush(stdout);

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

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    kiv::Options o;
    if (!kiv::parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: kiv-bench-screens <cleanup|files> <home> [--rounds N] [--clean] "
                             "[--tick default|all] [--system-root DIR]\n");
        return 2;
    }
    QApplication app(argc, argv);
    return kiv::run(o);
}
