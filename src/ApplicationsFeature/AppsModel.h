// The Applications area's uninstaller model, in the form the shell drives it: the search text, the
// app list read on demand, the chosen app with its plan, an app just moved to the Trash offered
// for its leftovers, and the Leftovers tab's scan flow. The screens' own state comes with them.
//
// Everything here belongs to the main scheduler; the reads and the plan run on the blocking pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/AppReader.h"
#include "AppsEngine/AppsEngine.h"
#include "CleanerCore/Scheduler.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "UpdatesEngine/AppUpdate.h"
#include "UpdatesEngine/InPlaceInstaller.h"
#include "UpdatesEngine/UpdatesEngine.h"

namespace kiv {

class AppsModel : public std::enable_shared_from_this<AppsModel> {
public:
    static std::shared_ptr<AppsModel> make(std::shared_ptr<const AppsEngine> engine, FeatureServices services,
                                           std::shared_ptr<Scheduler> main, AppReader reader = {});

    const std::string& search() const { return search_; }
    void setSearch(std::string text);

    bool isLoaded() const { return context_.has_value(); }
    const std::vector<InstalledApp>& apps() const { return apps_; }
    const std::optional<std::string>& chosenPath() const { return chosenPath_; }
    UninstallMode mode() const { return mode_; }
    const std::optional<InstalledApp>& trashedApp() const { return trashedApp_; }
    // The chosen app's plan; none while it is being made or when no app is chosen.
    const std::optional<ScanResult>& plan() const { return plan_; }
    bool isPlanning() const { return isPlanning_; }

    // Reads the app list (and its launch items) afresh.
    void load();
    // Chooses an app by path and makes its plan; a path that names neither a listed app nor the
    // trashed one is chosen with no plan.
    void choose(const std::string& path);
    // Shows the uninstaller on the app at the path, the list read first when it has not been.
    void reveal(const std::string& path);
    // Offers what an app moved to the Trash left behind; a bundle that cannot be read is ignored.
    void showTrashed(const std::string& path);

    // Made on first use.
    const std::shared_ptr<ScanFlowModel>& leftovers();

    // After each change, on the main scheduler.
    std::function<void()> onChange;

private:
    AppsModel(std::shared_ptr<const AppsEngine> engine, FeatureServices services, std::shared_ptr<Scheduler> main,
              AppReader reader);
    const InstalledApp* appAt(const std::string& path) const;
    void changed();

    std::shared_ptr<const AppsEngine> engine_;
    FeatureServices services_;
    std::weak_ptr<Scheduler> main_;
    AppReader reader_;

    std::string search_;
    std::vector<InstalledApp> apps_;
    std::vector<LaunchItem> launchItems_;
    std::optional<ScanContext> context_;
    std::optional<std::string> chosenPath_;
    UninstallMode mode_ = UninstallMode::remove;
    std::optional<InstalledApp> trashedApp_;
    std::optional<ScanResult> plan_;
    bool isPlanning_ = false;
    // Moved on by each choice, so a plan that arrives for an older one is dropped.
    std::uint64_t choice_ = 0;
    std::shared_ptr<ScanFlowModel> leftovers_;
};

// The Updates tab's model: the updates found and when they were last looked for.
class UpdatesModel {
public:
    UpdatesModel(std::shared_ptr<const UpdatesEngine> engine, std::shared_ptr<const InPlaceInstaller> installer,
                 std::shared_ptr<const AppsEngine> apps, FeatureServices services, std::function<bool()> isEnabled,
                 Clock clock = systemClock())
        : engine_(std::move(engine)), installer_(std::move(installer)), apps_(std::move(apps)),
          services_(std::move(services)), isEnabled_(std::move(isEnabled)), clock_(std::move(clock)) {}

    // Shows updates found elsewhere (a Smart Scan) as if just checked.
    void show(std::vector<AppUpdate> updates) {
        updates_ = std::move(updates);
        lastCheck_ = clock_();
    }
    const std::vector<AppUpdate>& updates() const { return updates_; }
    const std::optional<Date>& lastCheck() const { return lastCheck_; }
    bool isEnabled() const { return isEnabled_(); }

private:
    std::shared_ptr<const UpdatesEngine> engine_;
    std::shared_ptr<const InPlaceInstaller> installer_;
    std::shared_ptr<const AppsEngine> apps_;
    FeatureServices services_;
    std::function<bool()> isEnabled_;
    Clock clock_;
    std::vector<AppUpdate> updates_;
    std::optional<Date> lastCheck_;
};

namespace ApplicationsView {
enum class Tab { uninstaller, leftovers, installers, updates };
std::string_view rawValue(Tab tab);
std::optional<Tab> tabFromRawValue(std::string_view raw);
}  // namespace ApplicationsView

}  // namespace kiv
