// An object graph over a temporary home, system root and bundle, with the shell's windows, alerts,
// screen cleaner and ejector as fakes, for the tests of what reaches the app from outside.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <optional>

#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

// Prepares the folders and a bundle with an Info.plist, then builds the AppEnvironment a derived
// test works on. facilities() gathers paths and fakes, env() turns them into the environment on
// first use, and await() makes an answer that comes through the scheduler look like a plain return
// value. The activation, alert, screen cleaner and ejector fakes are members shared with the
// environment, so a test can reach them while it runs.
class OutsideTest : public ::testing::Test {
protected:
    OutsideTest() {
        makeDirs(home_);
        makeDirs(root_ + "/Applications");
        makeDirs(bundle_ + "/Contents");
        platform::writePropertyListAtomically(bundle_ + "/Contents/Info.plist",
                                              platform::PropertyList::Dictionary{{"CFBundleVersion", "412"}});
    }
    // Virtual so that a derived fixture can swap a facility. It is called from env() and not from
    // the constructor, where an override would not be reached.
    virtual AppFacilities facilities() {
        AppFacilities f;
        f.main = main_;
        f.clock = main_->clock();
        f.locations = Locations(home_, root_, ::getuid());
        f.bundlePath = bundle_;
        f.running = std::make_shared<platform::FakeRunningApplications>();
        f.signing = std::make_shared<platform::FakeCodeSigning>();
        f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        f.rulesAddress = "file://" + (dir_ / "no-rules.json");
        f.activation = activation_;
        f.alerts = alerts_;
        f.screenCleaner = screen_;
        f.ejector = ejector_;
        return f;
    }
    // Built on the first call, so whatever the environment reads while it is made must be in place
    // before then. Because this returns a reference, a test can reset the pointer and get a new
    // environment from the next call.
    std::shared_ptr<AppEnvironment>& env() {
        if (!env_) env_ = AppEnvironment::make(facilities());
        return env_;
    }
    // Starts an action and runs the main scheduler until it has answered.
    template <typename T>
    T await(const std::function<void(std::function<void(T)>)>& start) {
        std::optional<T> answer;
        start([&](T value) { answer = std::move(value); });
        // An answer given at once skips the loop. When awaitPost() returns false the wait ends,
        // and a still empty answer becomes an exception.
        while (!answer && main_->awaitPost()) {
        }
        if (!answer) throw std::runtime_error("the action never answered");
        return std::move(*answer);
    }

    // The order matters: the paths need dir_, and env_ comes last so that the fixture lets go of
    // the environment before the fakes, the folder and the log capture.
    ScopedLogCapture log_;
    TempDir dir_{"kiv-outside"};
    std::string home_ = dir_ / "home";
    std::string root_ = dir_ / "root";
    std::string bundle_ = dir_ / "Kiv Tidewell.app";
    std::shared_ptr<ManualScheduler> main_ = std::make_shared<ManualScheduler>();
    std::shared_ptr<platform::FakeAppActivation> activation_ = std::make_shared<platform::FakeAppActivation>();
    std::shared_ptr<platform::FakeModalAlerts> alerts_ = std::make_shared<platform::FakeModalAlerts>();
    std::shared_ptr<FakeScreenCleaner> screen_ = std::make_shared<FakeScreenCleaner>();
    std::shared_ptr<platform::FakeVolumeEjector> ejector_ = std::make_shared<platform::FakeVolumeEjector>();
    std::shared_ptr<AppEnvironment> env_;
};

}  // namespace kiv::test
