// What the areas of kiv-bench-screens share: the turn of a screen against its engine alone, with
// the frame intervals and the lateness of a 10 ms main-thread timer recorded while it runs, and
// the window helpers.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kiv::bench {

using Steady = std::chrono::steady_clock;
inline double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

struct Options {
    std::string area, home, systemRoot;
    int rounds = 5;
    bool clean = false;
    // Cleanup and Files: --tick all ticks every item before the clean.
    bool tickAll = false;
};

// The visible item of that name below `item`.
QQuickItem* find(QQuickItem* item, const QString& name);
void click(QQuickWindow* window, QQuickItem* item);
// Runs the loop until `done`, or gives up after `seconds`.
bool spin(const std::function<bool()>& done, double seconds = 600);
double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);

// One area's screen and its engine.
struct ScreenTurn {
    // The engine alone, with what the screen would hand it; run on a worker.
    std::function<void()> engine;
    // The start page is up with its orb.
    std::function<QQuickItem*()> startOrb;
    // Calls back on the main thread whenever the screen may have changed.
    std::function<QMetaObject::Connection(std::function<void()>)> watch;
    std::function<bool()> resultsShown;
    std::function<void()> backToStart;
};

// Each round the engine alone, then the start orb until the first frame of the results; prints
// "round N engine_s E screen_s S" and then the medians. The last round stays on its results when
// `stay`.
void runTurns(QQuickWindow* window, const ScreenTurn& turn, int rounds, bool stay);

int smartScan(const Options& options);
// The Cleanup or Files screen, by `options.area`.
int areaFlow(const Options& options);
int tiles(std::size_t items);

}  // namespace kiv::bench
