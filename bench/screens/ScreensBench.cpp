// The app's screens over a real home, against their engines alone. It builds the app's graph over
// <home> (system folders rooted at DIR, by default an empty <home>.system), opens the area's screen
// in the app's window and, each round, first runs the area's scan alone on a worker with a context
// from the same services and no window, then clicks the start orb and waits for the first frame of
// the results, recording the frame intervals and the lateness of a 10 ms main-thread timer
// meanwhile. With --clean it then cleans what the screen ticks, answering its question. Needs a
// display. KIV_BENCH_TIMELINE=1 puts each frame (its interval, the render thread's time from sync
// to swap and its processor time meanwhile), each late tick and each change of screen on stderr,
// in ms from the click.
//   kiv-bench-screens <cleanup|files> <home> [--rounds N] [--clean] [--tick default|all] [--system-root DIR]
//                       with --clean, every item with --tick all, else the default selection
//   kiv-bench-screens smartScan <home> [--rounds N] [--clean] [--system-root DIR]
//                       also prints each tile as "tile <label>\t<status>\t<sub>"
//   kiv-bench-screens tiles <items>
//                       one press of the Cleanup tile over that many junk items, and all five
//                       tiles worked out again: tiles_ms, the median of 21
#include <QApplication>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

#include <time.h>

#include "ScreensBench.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ScanFlowPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_SmartScanPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_CleanupFeaturePlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ClutterFeaturePlugin)

namespace kiv::bench {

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

bool spin(const std::function<bool()>& done, double seconds) {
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

// The calling thread's own processor time; with LP_NUM_THREADS=0 the render thread's covers
// llvmpipe's drawing too, which makes a frame's cost comparable under a loaded machine.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void runTurns(QQuickWindow* w, const ScreenTurn& turn, int rounds, bool stay) {
    // Frames and the main thread's lateness, recorded only while a screen turn runs.
    std::mutex lock;
    const bool timeline = std::getenv("KIV_BENCH_TIMELINE") != nullptr;
    Steady::time_point clickedAt{};
    const auto at = [&](Steady::time_point t) { return std::chrono::duration<double, std::milli>(t - clickedAt).count(); };
    std::vector<double> frames;
    std::vector<double> gaps;
    std::atomic<bool> recording{false}, resultsShown{false}, resultsSwapped{false};
    Steady::time_point lastFrame{}, swappedAt{};
    std::atomic<long long> syncStart{0};
    std::atomic<double> syncCpu{0};
    auto syncWatch = QObject::connect(
        w, &QQuickWindow::beforeSynchronizing, w,
        [&] {
            syncStart = Steady::now().time_since_epoch().count();
            syncCpu = threadCpuMs();
        },
        Qt::DirectConnection);
    auto frameWatch = QObject::connect(
        w, &QQuickWindow::frameSwapped, w,
        [&] {
            const auto now = Steady::now();
            std::lock_guard g(lock);
            if (recording && lastFrame != Steady::time_point{}) {
                frames.push_back(std::chrono::duration<double, std::milli>(now - lastFrame).count());
                if (timeline)
                    std::fprintf(stderr, "tl %9.1f frame %.1f cost %.1f cpu %.1f\n", at(now), frames.back(),
                                 (now.time_since_epoch().count() - syncStart.load()) / 1e6,
                                 threadCpuMs() - syncCpu.load());
            }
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
        if (recording) {
            gaps.push_back(std::chrono::duration<double, std::milli>(now - lastTick).count() - 10);
            if (timeline && gaps.back() > 15) std::fprintf(stderr, "tl %9.1f gap %.1f\n", at(now), gaps.back());
        }
        lastTick = now;
    });
    tick.start();

    std::vector<double> engine, screen, overhead;
    for (int round = 1; round <= rounds; ++round) {
        // The engine alone, on a worker; the loop turns for the context's main-thread reads.
        auto started = Steady::now();
        auto alone = std::async(std::launch::async, turn.engine);
        spin([&] { return alone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        alone.get();
        const double e = since(started);

        // The screen: the start orb until the first frame of the results.
        QQuickItem* orb = nullptr;
        spin([&] { return (orb = turn.startOrb()) != nullptr; });
        resultsShown = resultsSwapped = false;
        {
            std::lock_guard g(lock);
            lastFrame = {};
        }
        lastTick = Steady::now();
        recording = true;
        started = clickedAt = Steady::now();
        auto watch = turn.watch([&] {
            if (timeline) std::fprintf(stderr, "tl %9.1f screen\n", at(Steady::now()));
            if (!resultsShown && turn.resultsShown()) {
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
        if (round < rounds || !stay) turn.backToStart();
    }
    QObject::disconnect(frameWatch);
    QObject::disconnect(syncWatch);
    std::printf("engine_s %.3f\nscreen_s %.3f\noverhead_ms %.1f\nframe_p99_ms %.1f\nmain_gap_max_ms %.1f\n",
                median(engine), median(screen), median(overhead), percentile(frames, 0.99),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
    std::fflush(stdout);
}

namespace {

bool parse(int argc, char** argv, Options& o) {
    if (argc < 3) return false;
    o.area = argv[1];
    o.home = argv[2];
    const bool flowArea = o.area == "cleanup" || o.area == "files";
    if (!flowArea && o.area != "smartScan") return false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--clean") {
            o.clean = true;
        } else if (i + 1 < argc && a == "--rounds") {
            o.rounds = std::atoi(argv[++i]);
        } else if (flowArea && i + 1 < argc && a == "--tick") {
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

std::optional<std::size_t> count(const char* text) {
    std::size_t n = 0;
    const char* end = text + std::char_traits<char>::length(text);
    auto [stop, error] = std::from_chars(text, end, n);
    if (error != std::errc() || stop != end || n == 0) return std::nullopt;
    return n;
}

}  // namespace

}  // namespace kiv::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "tiles") {
        const auto n = kiv::bench::count(argv[2]);
        if (n) {
            QApplication app(argc, argv);
            return kiv::bench::tiles(*n);
        }
    }
    kiv::bench::Options o;
    if (!kiv::bench::parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: kiv-bench-screens <cleanup|files> <home> [--rounds N] [--clean] "
                             "[--tick default|all] [--system-root DIR]\n"
                             "       kiv-bench-screens smartScan <home> [--rounds N] [--clean] [--system-root DIR]\n"
                             "       kiv-bench-screens tiles <items>\n");
        return 2;
    }
    QApplication app(argc, argv);
    return o.area == "smartScan" ? kiv::bench::smartScan(o) : kiv::bench::areaFlow(o);
}
