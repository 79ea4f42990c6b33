// An area page over the app's own object graph in a temporary home: the system folders rooted in
// an empty folder beside it, no network, and the flows running on the real event loop and pool.
#pragma once

#include <QtTest/QTest>

#include <unistd.h>

#include <memory>
#include <string>

#include "AreaPages.h"
#include "KivTidewell/AppFacilities.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv::test {

class AreaFixture {
public:
    TempDir dir{"kiv-area"};
    std::string home = dir / "home";
    std::string system = dir / "home.system";

    AreaFixture() {
        makeDirs(home);
        // Full Disk Access, as the probe reads it: the Trash and the backups are locked without.
        writeFile(system + "/Library/Application Support/com.apple.TCC/TCC.db");
    }

    AppFacilities facilities() const {
        AppFacilities f;
        f.main = std::make_shared<QtScheduler>();
        f.locations = Locations(home, system, ::getuid());
        f.bundlePath = dir / "Kiv Tidewell.app";
        f.running = std::make_shared<platform::FakeRunningApplications>();
        f.trash = std::make_shared<platform::UserTrash>(home, ::getuid());
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        f.rulesAddress = "file://" + (dir / "no-rules.json");
        return f;
    }

    std::unique_ptr<AppWindowFixture> open(Area area, bool dark = false, bool reduceMotion = false) {
        app::AppOptions o;
        o.page = area == Area::files ? "files" : "cleanup";
        o.area = area;
        o.size = Size{1200, 720};
        o.reduceMotion = reduceMotion;
        if (dark) o.appearance = "dark";
        auto host = std::make_unique<app::AreaPageHost>(facilities(), area);
        host_ = host.get();
        auto w = std::make_unique<AppWindowFixture>(o, std::move(host));
        if (w->ok()) {
            w->window()->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
        }
        return w;
    }
    app::AreaPageHost& host() const { return *host_; }

    // Waits on the real loop until the flow shows that screen.
    static bool waitFor(AppWindowFixture& w, qml::ScanFlowModelObject* flow, const QString& screen, int ms = 20000) {
        const bool ok = QTest::qWaitFor([&] { return flow->screen() == screen; }, ms);
        // Past the fade-in of the new screen.
        advanceAnimations(600);
        w.settle();
        if (!ok) ADD_FAILURE() << "still on " << flow->screen().toStdString() << ", not " << screen.toStdString();
        return ok;
    }

private:
    app::AreaPageHost* host_ = nullptr;
};

// With KIV_AREA_GRABS set, the grabs go there as PNGs, to be looked at.
inline void keep(AppWindowFixture& w, const char* name) {
    if (const char* d = std::getenv("KIV_AREA_GRABS")) w.grab().save(QString::fromUtf8(d) + "/" + name + ".png");
}

}  // namespace kiv::test
