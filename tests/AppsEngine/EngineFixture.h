// A fixture home and system root with an apps engine over a real removal gate and item cleaner,
// an administrator runner that answers like the root tool, and a fixed clock.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "AppsEngine/AppsEngine.h"
#include "PlatformKit/AppLookup.h"
#include "PlatformKit/Trash.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

class RecordingRunner : public PrivilegedRunning {
public:
    // requests and prompts grow together, so the same index in both belongs to one call.
    std::vector<PrivilegedRequest> requests;
    std::vector<std::string> prompts;
    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        requests.push_back(request);
        prompts.push_back(prompt);
        PrivilegedResponse out;
        // One successful result per operation, in order, with its position as index. Nothing is
        // carried out: an entry handed to this runner stays on disk.
        out.results.resize(request.operations.size());
        for (std::size_t i = 0; i < out.results.size(); ++i) {
            out.results[i].index = static_cast<std::int64_t>(i);
            out.results[i].ok = true;
        }
        return out;
    }
};

// Members are initialised in the order they stand, and root, home and locations each build on
// those before. Assigning root or home later leaves locations as it was, so a test that moves the
// fixture must set all three.
struct EngineFixture {
    TempDir dir{"kiv-apps"};
    std::string root = dir.path();
    std::string home = root + "/Users/ann";
    Locations locations{home, root, static_cast<std::uint32_t>(::getuid())};
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<platform::FakeTrash> trash = std::make_shared<platform::FakeTrash>();
    std::shared_ptr<platform::FakeAppLookup> lookup = std::make_shared<platform::FakeAppLookup>();
    Date clockNow = dateFromSeconds(1900000000);
    std::vector<std::string> ownPaths;
    AppCatalog::Reader reader;

    EngineFixture() { makeDirs(home + "/Library"); }

    std::string h(const std::string& rel) const { return home + "/Library/" + rel; }
    std::string r(const std::string& rel) const { return root + "/Library/" + rel; }

    // Built from locations and ownPaths as they are at the call, so set these first. Runner and
    // trash are shared by all cleaners of one fixture.
    std::shared_ptr<const ItemCleaner> cleaner() const {
        auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations, ownPaths, {}), false, nullptr, trash);
        return std::make_shared<ItemCleaner>(gate, runner, locations.userID());
    }
    // The clock reads clockNow through this, so a later change reaches an existing engine, and the
    // engine must not outlive the fixture. Each call starts with fresh AppNames over the same
    // lookup.
    AppsEngine engine() const {
        return AppsEngine(cleaner(), "com.kiv.tidewell.mac",
                          {std::make_shared<AppNames>(lookup), reader, [this] { return clockNow; }});
    }
    ScanContext context(std::set<std::string> running = {}, std::vector<IgnoreRule> ignore = {}) const {
        return ScanContext{locations, true, std::move(running), std::move(ignore), {}};
    }
};

// A file of about `bytes` bytes on disk.
inline std::string sized(const std::string& path, std::size_t bytes) {
    return writeFile(path, std::string(bytes, 'x'));
}

}  // namespace kiv::test
