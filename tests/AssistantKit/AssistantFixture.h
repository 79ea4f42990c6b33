// The platform of the assistant's tests: fake apps and names, the scripted model, United States
// English dates in UTC, fixture trees for /proc and /sys, a fake volume source and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AssistantKit/AssistantServices.h"
#include "AssistantKit/MacAbilities.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

// 2025-03-05 23:00 UTC.
inline const Date fixedNow = dateFromSeconds(1741215600);

struct AssistantFakes {
    std::shared_ptr<platform::FakeAppLookup> apps = std::make_shared<platform::FakeAppLookup>();
    std::shared_ptr<platform::FakeDisplayNames> names = std::make_shared<platform::FakeDisplayNames>();
    std::shared_ptr<platform::ScriptedLanguageModel> model =
        std::make_shared<platform::ScriptedLanguageModel>(platform::LanguageModelAvailability::deviceNotEligible);
    std::shared_ptr<platform::FakeVolumeSource> volumes = std::make_shared<platform::FakeVolumeSource>();

    // `root` holds proc/, sys/ and os-release.
    AssistantServices services(const std::string& root, platform::OperatingSystemVersion system = {14, 0, 0}) const {
        AssistantServices s;
        s.apps = apps;
        s.displayNames = names;
        s.languageModel = model;
        s.systemVersion = system;
        s.dates = platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"));
        s.relativeDates = platform::makeRelativeDateFormatter("en_US", platform::makeTimeZone("UTC"));
        s.system = {root + "/proc", root + "/sys"};
        s.osReleaseFile = root + "/os-release";
        s.volumes = volumes;
        s.clock = [] { return fixedNow; };
        return s;
    }
};

constexpr std::int64_t GB = 1000000000, MB = 1000000;

inline ScanItem item(const std::string& path, std::int64_t bytes, SafetyLevel safety = SafetyLevel::safe,
                     bool locked = false, std::optional<std::string> title = std::nullopt) {
    return ScanItem(path, std::move(title), std::nullopt, bytes, safety, RemovalMethod::trash, Privilege::user, "rule",
                    "", "", std::nullopt, ItemFlags{locked ? ItemFlags::locked : 0});
}

inline ScanCategory category(std::string title, std::vector<ScanItem> items) {
    ScanCategory c;
    c.id = title;
    c.title = std::move(title);
    c.groups = {ScanGroup{"g", "Group", std::nullopt, std::move(items)}};
    return c;
}

inline ScanResult resultOf(std::vector<ScanCategory> categories) { return {std::move(categories), fixedNow}; }

// What a stand-in scan does: answer with its result, or throw.
struct ScanScript {
    ScanResult result;
    std::function<void()> fail;
};

// The names of the stand-ins called ("junk", "large", "downloads", "health"), in order.
class CallLog {
public:
    void add(std::string name) {
        std::lock_guard hold(lock_);
        names_.push_back(std::move(name));
    }
    std::vector<std::string> take() {
        std::lock_guard hold(lock_);
        return std::exchange(names_, {});
    }

private:
    std::mutex lock_;
    std::vector<std::string> names_;
};

// A home in a temporary folder beside the fixture trees of the machine's facts, with stand-in
// scans and health facts that record their calls.
class FixtureHome {
public:
    TempDir root;
    std::string home = root / "home";
    AssistantFakes fakes;
    ScanScript junk, large, downloads;
    std::function<HealthInputs()> health = [] { return HealthInputs{}; };
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();

    FixtureHome() { makeDirs(home); }

    MacAbilities abilities(std::shared_ptr<HistoryStoring> history = nullptr,
                           platform::OperatingSystemVersion system = {14, 0, 0}) const {
        const std::string h = home;
        const auto log = calls;
        auto scan = [h, log](std::string name, ScanScript script) {
            return [h, log, name, script](const ScanContext& context) {
                EXPECT_EQ(context.locations.home(), h);
                log->add(name);
                if (script.fail) script.fail();
                return script.result;
            };
        };
        auto inputs = [log, read = health] {
            log->add("health");
            return read();
        };
        return MacAbilities(
            home, [h] { return ScanContext{Locations(h, "/", 501), true, {}, {}, {}}; }, scan("junk", junk),
            scan("large", large), scan("downloads", downloads), inputs, std::move(history),
            fakes.services(root.path(), system));
    }
};

}  // namespace kiv::test
