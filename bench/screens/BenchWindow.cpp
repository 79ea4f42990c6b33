/*
 * Points the system's facilities at the bench home, then opens the app's window over a page host
 * it takes ownership of. Both steps report failure on stderr and return an empty value, which the
 * caller must check.
 */
#include "BenchWindow.h"

#include <QtTest/QTest>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "QtScheduler.h"

namespace kiv::bench {

std::optional<AppFacilities> homeFacilities(const Options& o) {
    namespace fs = std::filesystem;
    // With an error code these calls do not throw: a missing home takes the same branch as a plain
    // file.
    std::error_code ec;
    if (!fs::is_directory(o.home, ec)) {
        std::fprintf(stderr, "kiv-bench-screens: %s is not a folder\n", o.home.c_str());
        return std::nullopt;
    }
    fs::create_directories(o.systemRoot, ec);
    AppFacilities facilities = AppFacilities::system(std::make_shared<QtScheduler>());
    // Locations and trash replace the system's own and must name the same home and user.
    facilities.locations = Locations(o.home, o.systemRoot, ::getuid());
    facilities.trash = std::make_shared<platform::UserTrash>(o.home, ::getuid());
    return facilities;
}

std::unique_ptr<app::AppWindow> openWindow(const std::string& page, Area area, std::unique_ptr<app::PageHost> host) {
    app::AppOptions options;
    options.page = page;
    options.area = area;
    options.size = Size{1200, 720};
    QString error;
    auto window = app::AppWindow::open(options, "bench", &error, nullptr, std::move(host));
    if (!window) {
        std::fprintf(stderr, "kiv-bench-screens: %s\n", qPrintable(error));
        return nullptr;
    }
    // A timeout here only warns, so a returned window may still be unexposed.
    if (!QTest::qWaitForWindowExposed(window->window()))
        std::fprintf(stderr, "kiv-bench-screens: the window was not shown\n");
    return window;
}

}  // namespace kiv::bench
