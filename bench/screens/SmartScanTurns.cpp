// The Smart Scan area's turns of kiv-bench-screens. `smartScan` times the area's screen over a real
// home against SmartScanEngine.scan alone, with the parts and last-run dates the model derives,
// prints the tiles and, with --clean, presses the summary's orb and answers its question. `tiles`
// needs no window: over a summary and flow result of N junk items it times one press of the
// Cleanup tile's checkbox through the area's QML model, which ticks or unticks every junk item and
// works out all five tiles again.
// The graph's headers come ahead of any Qt header.
#include "KivTidewell/AppEnvironment.h"
#include "SmartScanFeature/SmartScanModel.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "PlatformKit/UserDefaults.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"
#include "ScreensBench.h"
#include "SmartScanModelObject.h"
#include "SmartScanPage.h"

namespace kiv::bench {

namespace {

ScanItem junkItem(std::size_t app, std::size_t file) {
    const std::string path = "/bench/Library/Caches/com.bench.app" + std::to_string(app) + "/file" + std::to_string(file);
    return ScanItem(path, std::nullopt, std::nullopt, static_cast<std::int64_t>(4096 + file % 7 * 1024),
                    SafetyLevel::safe, RemovalMethod::trash, Privilege::user, "junk.caches", "/bench/Library/Caches",
                    "The app makes it again.");
}

// n items in 20 categories of 50 groups, as a junk scan over many apps gives them.
ScanResult junkResult(std::size_t n) {
    constexpr std::size_t categories = 20, groups = 50;
    ScanResult r;
    for (std::size_t c = 0; c < categories; ++c) {
        ScanCategory category{"junk" + std::to_string(c), "Junk " + std::to_string(c), "folder", "", {}, std::nullopt,
                              std::nullopt};
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t app = c * groups + g;
            ScanGroup group{"app" + std::to_string(app), "App " + std::to_string(app), std::nullopt, {}};
            for (std::size_t i = app; i < n; i += categories * groups) group.items.push_back(junkItem(app, i));
            if (!group.items.empty()) category.groups.push_back(std::move(group));
        }
        if (!category.groups.empty()) r.categories.push_back(std::move(category));
    }
    r.finishedAt = systemClock()();
    return r;
}

}  // namespace

int smartScan(const Options& o) {
    auto facilities = homeFacilities(o);
    if (!facilities) return 2;
    auto host = app::makeSmartScanPage(*facilities);
    qml::SmartScanModelObject* smart = host->smartScan();
    const auto environment = host->environment();
    // What the model hands the engine: the preset's parts with the switches as they are, and the
    // recorded runs. Read here, on the main thread, as the model reads them.
    const SmartScanParts parts = SmartScanModel::parts(smart->core()->preset(), environment->settings());
    const SmartScanEngine::LastRun lastRun = SmartScanModel::lastRun(environment->settings());
    const FeatureServices& services = environment->services();

    auto window = openWindow("smartscan", Area::smartScan, std::move(host));
    if (!window) return 1;
    QQuickWindow* w = window->window();

    ScreenTurn turn;
    turn.engine = [&] {
        CancellationFlag flag;
        environment->smart()->scan(services.makeContext(), parts, lastRun, nullptr, flag);
    };
    turn.startOrb = [&]() -> QQuickItem* {
        return smart->screen() == "start" ? find(w->contentItem(), "inlineOrb") : nullptr;
    };
    turn.watch = [smart](std::function<void()> changed) {
        return QObject::connect(smart, &qml::SmartScanModelObject::screenChanged, changed);
    };
    turn.resultsShown = [smart] { return smart->screen() == "summary" && smart->hasSummary(); };
    turn.backToStart = [smart] { smart->flow()->backToStart(); };
    runTurns(w, turn, o.rounds, true);

    for (const QVariant& each : smart->tiles()) {
        const QVariantMap t = each.toMap();
        std::printf("tile %s\t%s\t%s\n", qPrintable(t.value("label").toString()), qPrintable(t.value("status").toString()),
                    qPrintable(t.value("sub").toString()));
    }
    std::fflush(stdout);
    if (!o.clean) return 0;

    // Past the summary's fade-in, so the press lands on the orb where it stays.
    QTest::qWait(500);
    QQuickItem* orb = find(w->contentItem(), "inlineOrb");
    if (!orb || !orb->isEnabled()) {
        std::printf("removed 0 0\nproblems 0\n");
        return 0;
    }
    click(w, orb);
    if (!spin([&] { return smart->screen() != "summary" || find(w->contentItem(), "confirmTrash"); }, 30)) {
        std::fprintf(stderr, "kiv-bench-screens: the orb did not clean\n");
        return 1;
    }
    if (QQuickItem* confirm = find(w->contentItem(), "confirmTrash")) {
        std::printf("asked %s\n", qPrintable(smart->trashQuestion()));
        QTest::qWait(300);
        click(w, confirm);
    }
    spin([&] { return smart->flow()->phase() == "done"; }, 600);
    const auto& report = smart->flow()->core()->report();
    std::printf("removed %lld %lld\nproblems %zu\n", static_cast<long long>(report.removedCount()),
                static_cast<long long>(report.freedBytes()), report.problems().size());
    return smart->flow()->phase() == "done" ? 0 : 1;
}

int tiles(std::size_t n) {
    auto main = std::make_shared<QtScheduler>();
    const ScanResult junk = junkResult(n);
    SmartScanEngine::Operations ops;
    ops.junkScan = [&junk](const ScanContext&, const ProgressCallback&, const CancellationFlag&) { return junk; };
    ops.catalogue = [](const ScanContext&, const CancellationFlag&) { return std::vector<InstalledApp>{}; };
    ops.leftovers = [](const ScanContext&, const std::vector<InstalledApp>&) { return ScanResult{}; };
    ops.filesScan = [](const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag&) { return ScanResult{}; };
    ops.threatScan = [](const ScanContext&, const ThreatScanOptions&, const CancellationFlag&) { return ScanResult{}; };
    ops.installedApps = [](const ScanContext&) { return std::vector<InstalledApp>{}; };
    ops.checkUpdates = [](const std::vector<InstalledApp>&) { return std::vector<AppUpdate>{}; };
    ops.clean = [](const ItemsToClean&, const ProgressCallback&, const CancellationFlag&) { return CleanReport{}; };
    auto engine = std::make_shared<SmartScanEngine>(ops);

    SettingsStore settings(std::make_shared<platform::InMemoryUserDefaults>());
    settings.checkAppUpdates.set(false);
    FeatureServices services;
    services.makeContext = [] { return ScanContext{Locations{"/bench", "/", 0}}; };
    services.hasFullDiskAccess = [] { return true; };
    auto model = SmartScanModel::make(engine, services, settings, main);
    qml::SmartScanModelObject smart(model);
    smart.flow()->scan();
    if (!spin([&] { return smart.screen() == "summary" && smart.hasSummary(); })) {
        std::fprintf(stderr, "kiv-bench-screens: the summary did not come\n");
        return 1;
    }
    std::vector<double> ms;
    for (int round = 0; round < 21; ++round) {
        const auto started = Steady::now();
        smart.toggleTile(0);
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - started).count());
    }
    // An odd number of presses from all ticked leaves none ticked.
    const QString sub = smart.tiles().front().toMap().value("sub").toString();
    std::printf("items %zu\ncleanup_sub %s\ntiles_ms %.2f\n", junk.items().size(), qPrintable(sub), median(ms));
    return sub == "none ticked" ? 0 : 1;
}

}  // namespace kiv::bench
