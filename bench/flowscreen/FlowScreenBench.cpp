// The flow screen under load: a real ScanFlowView in a 1200 × 720 window over a model whose scan
// first idles, then floods progress from four threads, then returns many items, and whose clean
// fails some of them. It prints how many progress values reached the screen, the frame rate during
// the flood against the idle one, and how long the summary and done screens took to draw after
// their operation returned. Needs a display (run it under Xvfb).
//   kiv-bench-flowscreen [--items N] [--problems P] [--seconds S] [--seed X]
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppWindow.h"
#include "CleanerCore/Cancelled.h"
#include "FlowPage.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"

Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kiv_ScanFlowPlugin)

namespace kiv {
namespace {

using Steady = std::chrono::steady_clock;

struct Options {
    long items = 100000;
    long problems = 0;
    double seconds = 3;
    long seed = 0;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        char* end = nullptr;
        if (a == "--items") o.items = std::strtol(v, &end, 10);
        else if (a == "--problems") o.problems = std::strtol(v, &end, 10);
        else if (a == "--seconds") o.seconds = std::strtod(v, &end);
        else if (a == "--seed") o.seed = std::strtol(v, &end, 10);
        else return false;
        if (!end || *end) return false;
    }
    return o.items >= 0 && o.problems >= 0 && o.seconds > 0;
}

ScanResult benchResult(const Options& o) {
    const char* names[] = {"one", "two", "three", "four"};
    ScanResult r;
    for (const char* n : names) {
        ScanCategory c;
        c.id = n;
        c.title = std::string("Category ") + n;
        c.symbol = "trash";
        c.explanation = "Bench items.";
        r.categories.push_back(std::move(c));
    }
    for (long i = 0; i < o.items; ++i) {
        const long g = i / 3;
        ScanCategory& c = r.categories[static_cast<std::size_t>(g % 4)];
        if (i % 3 == 0) c.groups.push_back({c.id + ".g" + std::to_string(g), "", std::nullopt, {}});
        ScanItem item;
        item.id = item.path = "/bench/item/" + std::to_string(i);
        item.title = "item " + std::to_string(i);
        item.bytes = (i * 7919 + o.seed) % 1000003 + 1;
        item.safety = i % 5 == 4 ? SafetyLevel::review : SafetyLevel::safe;
        if (i % 101 == 100) item.flags.rawValue |= ItemFlags::locked;
        item.method = RemovalMethod::delete_;
        c.groups.back().items.push_back(std::move(item));
    }
    return r;
}

// The moments the operations mark, read on the main thread once the flow is done.
struct Marks {
    std::atomic<long long> idleStart{0}, floodStart{0}, floodEnd{0}, scanReturned{0}, cleanReturned{0};
};

long long micros() { return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count(); }

QQuickItem* find(QQuickItem* item, const QString& name) {
    for (QQuickItem* c : item->childItems()) {
        if (c->objectName() == name) return c;
        if (QQuickItem* f = find(c, name)) return f;
    }
    return nullptr;
}

int countRows(QQuickItem* item) {
    int n = 0;
    for (QQuickItem* c : item->childItems()) {
        if (c->objectName().startsWith(QLatin1String("notRemoved."))) ++n;
        n += countRows(c);
    }
    return n;
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    using namespace kiv;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: kiv-bench-flowscreen [--items N] [--problems P] [--seconds S] [--seed X]\n");
        return 2;
    }
    QApplication app(argc, argv);

    auto marks = std::make_shared<Marks>();
    // Made before the scan and moved out of it, so its return times no copy.
    auto result = std::make_shared<ScanResult>(benchResult(o));
    auto main = std::make_shared<QtScheduler>();
    FeatureServices services;
    services.makeContext = [] { return ScanContext{Locations("/bench", "/", 501)}; };
    services.hasFullDiskAccess = [] { return true; };
    services.openFullDiskAccessSettings = [] {};
    services.cleaned = [](Area, const CleanReport&) {};
    services.scanned = [](Area, const ScanResult&) {};
    const auto seconds = std::chrono::duration<double>(o.seconds);
    auto scan = [marks, result, seconds](const ScanContext&, const ProgressCallback& progress, CancellationFlag& flag) {
        marks->idleStart = micros();
        std::this_thread::sleep_for(seconds);
        marks->floodStart = micros();
        const auto until = Steady::now() + seconds;
        std::atomic<std::int64_t> found{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                while (Steady::now() < until && !flag.isCancelled())
                    progress({"Scanning", std::nullopt, std::nullopt, ++found, 0});
            });
        for (auto& t : threads) t.join();
        marks->floodEnd = micros();
        throwIfCancelled(&flag);
        ScanResult out = std::move(*result);
        marks->scanReturned = micros();
        return out;
    };
    auto clean = [marks, problems = o.problems](const ItemsToClean& items, const ProgressCallback&, CancellationFlag&) {
        CleanReport r;
        r.results.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            r.results.push_back({items[i], static_cast<long>(i) < problems ? ItemOutcome::failed("busy")
                                                                             : ItemOutcome::removed(items[i].bytes)});
        marks->cleanReturned = micros();
        return r;
    };
    auto model = ScanFlowModel::make(Area::cleanup, std::nullopt, std::move(services), std::move(scan), std::move(clean), main);

    ScanFlowScreen screen;
    screen.start = {"archivebox", "Cleanup", "Bench flow.", "Scan", {}, {}};
    screen.cleanTitle = "Clean";
    screen.reviewAllTitle = "Review All";
    screen.empty = EmptyText::nothingToClean;
    auto host = std::make_unique<app::FlowPageHost>(model, screen);
    qml::ScanFlowModelObject* flow = host->flow();

    app::AppOptions options;
    options.page = "flow";
    options.appearance = "dark";
    options.size = Size{1200, 720};
    QString error;
    auto window = app::AppWindow::open(options, QStringLiteral("bench"), &error, nullptr, std::move(host));
    if (!window) {
        std::fprintf(stderr, "the window did not open: %s\n", qPrintable(error));
        return 1;
    }
    QQuickWindow* w = window->window();
    if (!QTest::qWaitForWindowExposed(w)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }

    std::vector<long long> frames;
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&frames] { frames.push_back(micros()); }, Qt::DirectConnection);
    int applied = 0;
    QObject::connect(flow, &qml::ScanFlowModelObject::progressChanged, flow, [&] {
        if (flow->phase() == QLatin1String("scanning")) ++applied;
    });

    QString resultsTitle, doneHeadline, doneDetail;
    int notRemovedRows = 0;
    // The first frame a screen is in: the first one whose sync began after the screen came, stamped
    // as it is swapped. Sync and swap are seen where they happen (the render thread, the main one
    // being blocked during a sync), so a frame drawn before the screen came and swapped late is
    // never taken for it. The screen is then read on the main thread.
    enum Waiting { none, summaryCame, summarySynced, doneCame, doneSynced };
    std::atomic<int> waiting{none};
    std::atomic<long long> summaryFrame{0}, doneFrame{0};
    QObject::connect(flow, &qml::ScanFlowModelObject::screenChanged, flow, [&] {
        if (flow->screen() == QLatin1String("summary") && !summaryFrame) waiting = summaryCame;
        if (flow->screen() == QLatin1String("done")) waiting = doneCame;
    });
    QObject::connect(w, &QQuickWindow::beforeSynchronizing, w, [&] {
        int came = summaryCame;
        if (!waiting.compare_exchange_strong(came, summarySynced)) {
            came = doneCame;
            waiting.compare_exchange_strong(came, doneSynced);
        }
    }, Qt::DirectConnection);
    auto readSummary = [&] {
        QQuickItem* header = find(w->contentItem(), QStringLiteral("header"));
        if (QQuickItem* title = header ? find(header, QStringLiteral("title")) : nullptr)
            resultsTitle = title->property("text").toString();
        // The clean starts once the summary is on screen.
        flow->core()->clean();
    };
    auto readDone = [&] {
        QQuickItem* done = find(w->contentItem(), QStringLiteral("DoneView"));
        if (done) {
            if (QQuickItem* h = find(done, QStringLiteral("headline"))) doneHeadline = h->property("text").toString();
            if (QQuickItem* d = find(done, QStringLiteral("detail"))) doneDetail = d->property("text").toString();
            notRemovedRows = countRows(done);
        }
        QCoreApplication::quit();
    };
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
        int synced = summarySynced;
        if (waiting.compare_exchange_strong(synced, none)) {
            summaryFrame = micros();
            QMetaObject::invokeMethod(flow, readSummary, Qt::QueuedConnection);
            return;
        }
        synced = doneSynced;
        if (waiting.compare_exchange_strong(synced, none)) {
            doneFrame = micros();
            QMetaObject::invokeMethod(flow, readDone, Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);

    QTimer::singleShot(0, [&] {
        QQuickItem* orb = find(w->contentItem(), QStringLiteral("inlineOrb"));
        if (!orb) {
            std::fprintf(stderr, "no orb on the start screen\n");
            QCoreApplication::exit(1);
            return;
        }
        QTest::mouseClick(w, Qt::LeftButton, {}, orb->mapToScene(QPointF(orb->width() / 2, orb->height() / 2)).toPoint());
    });
    const int code = app.exec();
    // The render thread stamps frames into locals of this function until the window is gone.
    window.reset();
    if (code) return code;

    auto framesBetween = [&frames](long long from, long long to) {
        long n = 0;
        for (long long f : frames) n += f >= from && f < to;
        return n;
    };
    const double idleFps = static_cast<double>(framesBetween(marks->idleStart, marks->floodStart)) / o.seconds;
    const double floodFps = static_cast<double>(framesBetween(marks->floodStart, marks->floodEnd)) / o.seconds;
    std::printf("applied\t%d\n", applied);
    std::printf("fps_ratio\t%.3f\n", idleFps > 0 ? floodFps / idleFps : 0.0);
    std::printf("summary_ms\t%.1f\n", static_cast<double>(summaryFrame - marks->scanReturned) / 1000);
    std::printf("done_ms\t%.1f\n", static_cast<double>(doneFrame - marks->cleanReturned) / 1000);
    std::printf("results_title\t%s\n", qPrintable(resultsTitle));
    std::printf("done_headline\t%s\n", qPrintable(doneHeadline));
    std::printf("done_detail\t%s\n", qPrintable(doneDetail));
    std::printf("not_removed_rows\t%d\n", notRemovedRows);
    return 0;
}
