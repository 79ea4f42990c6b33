// The main window's test home: a temporary home with its settings file, a signed rule pack and,
// when asked, a system folder of its own, and the object graph over it; the main page opened on
// that graph in the test's process.
#pragma once

// Before Qt's headers, whose `slots` keyword would rewrite the engines' own members.
#include "KivTidewell/AppEnvironment.h"

#include <QObject>
#include <QQuickItem>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "MainWindowModel.h"
#include "PageHosts.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/URLOpener.h"
#include "RulesKit/RuleSigning.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv::test {

inline bool shown(const QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

// A home of its own for each test, with the settings and the signed rule pack it is given.
class MainHome {
public:
    // With `ownSystem` the graph's system folders lie under the home's "system" folder, so a test
    // can make or remove what the app looks for there.
    explicit MainHome(bool onboarded = true, bool ownSystem = false)
        : saved_(std::getenv("HOME") ? std::getenv("HOME") : ""), ownSystem_(ownSystem) {
        ::setenv("HOME", home_.path().c_str(), 1);
        if (onboarded) setting("hasCompletedOnboarding", true);
    }
    ~MainHome() { ::setenv("HOME", saved_.c_str(), 1); }

    void setting(const std::string& key, platform::PropertyList value) {
        const std::string file = home_.path() + "/Library/Preferences/com.kiv.tidewell.mac.plist";
        test::makeDirs(home_.path() + "/Library/Preferences");
        platform::PropertyList::Dictionary d;
        if (auto read = test::exists(file) ? platform::readPropertyList(file) : std::nullopt)
            if (read->dictionary()) d = *read->dictionary();
        d[key] = std::move(value);
        platform::writePropertyListAtomically(file, d);
    }
    // A pack newer than the built-in one with these extra members ("announcements": [...]).
    void rules(const std::string& members) {
        const std::string pack = test::packJSON(99);
        const std::string json = pack.substr(0, pack.size() - 1) + ", " + members + "}";
        const std::string folder = home_.path() + "/Library/Application Support/Kiv Tidewell";
        test::makeDirs(folder);
        test::writeFile(folder + "/rules.signed.json", signer_.signedFile(json));
    }
    std::shared_ptr<AppEnvironment> environment() {
        auto f = AppFacilities::system(std::make_shared<QtScheduler>());
        f.urlOpener = opener;
        f.rulesPublicKey = signer_.publicKeyBase64();
        f.rulesAddress = "file://" + home_.path() + "/no-rules.json";
        if (ownSystem_) f.locations = Locations(f.locations.home(), systemRoot(), f.locations.userID());
        return AppEnvironment::make(std::move(f));
    }
    std::shared_ptr<platform::FakeURLOpener> opener = std::make_shared<platform::FakeURLOpener>();
    std::string systemRoot() const { return home_.path() + "/system"; }

private:
    std::string saved_;
    bool ownSystem_;
    test::TempDir home_{"kiv-main-home"};
    test::RuleSigner signer_;
};

inline app::AppOptions mainPage(bool reduceMotion = false, std::optional<Size> size = std::nullopt) {
    app::AppOptions o;
    o.page = "main";
    o.reduceMotion = reduceMotion;
    o.size = size;
    return o;
}

// The main page over the test's graph, in place of the app's own.
inline std::unique_ptr<app::PageHost> mainHost(std::shared_ptr<AppEnvironment> graph) {
    QString error;
    auto host = app::makePageHost(mainPage(), &error, std::move(graph));
    EXPECT_TRUE(host) << error.toStdString();
    return host;
}

// A sheet is a popup, an object beside the items rather than one of them.
inline QObject* sheet(const AppWindowFixture& w, const char* name) {
    QObject* found = w.window()->findChild<QObject*>(QString::fromUtf8(name));
    EXPECT_TRUE(found) << "no sheet " << name;
    return found;
}

inline app::MainWindowModel* modelOf(AppWindowFixture& w) {
    return static_cast<app::MainPageHost*>(w.app()->pageHost())->model();
}

}  // namespace kiv::test
