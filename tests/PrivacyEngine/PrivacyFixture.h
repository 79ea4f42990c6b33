// A fixture Mac for the privacy engine: a home folder in a temporary folder with browser profiles
// made of real files, a fake application lookup for icon paths, a settable set of running apps, a
// shell that records every tool run and answers from a table, and a recording administrator.
#pragma once

#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PlatformKit/AppLookup.h"
#include "PrivacyEngine/PrivacyEngine.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

using ToolRun = std::pair<std::string, std::vector<std::string>>;

// Answers by tool and first argument ("/usr/sbin/networksetup -listallhardwareports"), else by
// tool alone; status 1 and no output for anything not listed.
struct RecordingShell {
    std::map<std::string, Shell::Output> answers;

    Shell::Output operator()(const std::string& tool, const std::vector<std::string>& arguments) {
        std::lock_guard<std::mutex> g(lock_);
        runs_.emplace_back(tool, arguments);
        if (!arguments.empty())
            if (auto it = answers.find(tool + " " + arguments[0]); it != answers.end()) return it->second;
        if (auto it = answers.find(tool); it != answers.end()) return it->second;
        return Shell::Output(1, "");
    }
    std::vector<ToolRun> runs() const {
        std::lock_guard<std::mutex> g(lock_);
        return runs_;
    }

private:
    mutable std::mutex lock_;
    std::vector<ToolRun> runs_;
};

// Every request and prompt it is given; answers with `response` when set, each operation done
// otherwise, or throws `error`.
struct RecordingAdministrator final : PrivilegedRunning {
    std::vector<PrivilegedRequest> requests;
    std::vector<std::string> prompts;
    std::optional<PrivilegedResponse> response;
    std::optional<PrivilegedError> error;

    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        requests.push_back(request);
        prompts.push_back(prompt);
        if (error) throw *error;
        if (response) return *response;
        std::vector<PrivilegedResult> done;
        for (std::size_t i = 0; i < request.operations.size(); ++i) {
            PrivilegedResult result;
            result.index = static_cast<std::int64_t>(i);
            result.ok = true;
            done.push_back(std::move(result));
        }
        return PrivilegedResponse(std::move(done));
    }
};

struct PrivacyMac {
    TempDir dir{"kiv-privacy"};
    std::string home = dir / "home";
    std::shared_ptr<platform::FakeAppLookup> lookup = std::make_shared<platform::FakeAppLookup>();
    Date finished = dateFromSeconds(1'750'000'000);

    PrivacyMac() { makeDirs(home); }

    Locations locations() const { return Locations(home, dir / "root", ::getuid()); }

    // The apps running at clean time.
    void setRunning(std::set<std::string> ids) {
        std::lock_guard<std::mutex> g(lock_);
        running_ = std::move(ids);
    }

    std::shared_ptr<RecordingShell> tools = std::make_shared<RecordingShell>();
    // None: the engine has no administrator channel.
    std::shared_ptr<RecordingAdministrator> administrator;

    PrivacyEngine engine(bool dryRun = false) {
        return PrivacyEngine(
            locations(), {home + "/Library/Application Support/Kiv Tidewell"}, administrator,
            [this](const std::string& id) {
                std::lock_guard<std::mutex> g(lock_);
                return running_.count(id) > 0;
            },
            [tools = tools](const std::string& tool, const std::vector<std::string>& arguments) {
                return (*tools)(tool, arguments);
            },
            "com.kiv.tidewell.mac", dryRun,
            PrivacyEngine::Platform{std::make_shared<AppNames>(lookup), [this] { return finished; }});
    }

    ScanContext context(bool fullDiskAccess = true, std::set<std::string> running = {}) const {
        return ScanContext{locations(), fullDiskAccess, std::move(running), {}, {}};
    }

    std::string chrome() const { return home + "/Library/Application Support/Google/Chrome"; }
    std::string firefox() const { return home + "/Library/Application Support/Firefox/Profiles"; }

    // A Chrome profile folder with its "Preferences" and "Bookmarks".
    std::string chromeProfile(const std::string& name) const {
        const std::string folder = chrome() + "/" + name;
        writeFile(folder + "/Preferences", "{}");
        writeFile(folder + "/Bookmarks", std::string(3000, 'b'));
        return folder;
    }

private:
    std::mutex lock_;
    std::set<std::string> running_;
};

// A file of `bytes` bytes, its folders made.
inline std::string fileOf(const std::string& path, std::size_t bytes) { return writeFile(path, std::string(bytes, 'x')); }

inline std::string browserKey(const std::string& browser, const std::string& kind, const std::string& folder) {
    return "browser:" + browser + ":" + kind + ":" + folder;
}

// The scan's item with that key; fails the test when there is none.
inline ScanItem itemWithPath(const ScanResult& result, const std::string& path) {
    for (const auto& item : result.items())
        if (item.path == path) return item;
    ADD_FAILURE() << "no item " << path;
    return {};
}

// An item as the Protection screens hand one back: only the key matters to the clean.
inline ScanItem keyItem(const std::string& key, const std::string& ruleID = "privacy.chrome.cookies") {
    return ScanItem(key, "Cookies", std::nullopt, 0, SafetyLevel::review, RemovalMethod::delete_, Privilege::user,
                    ruleID, key, "");
}

// Allocated bytes of everything but folders below the paths, each file once however many links it
// has: an independent count for the engine's sizes.
inline std::int64_t allocatedBytes(const std::vector<std::string>& paths) {
    std::string command = "find";
    for (const auto& p : paths) command += " " + quote(p);
    command += " ! -type d -printf '%i %b\\n' | sort -u | awk '{s += $2 * 512} END {printf \"%d\", s}'";
    auto out = shell(command);
    EXPECT_EQ(out.status, 0);
    return std::stoll(out.out.empty() ? "0" : out.out);
}

}  // namespace kiv::test
