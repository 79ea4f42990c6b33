// The app's one object graph. It is built once, when the app starts, from the facilities the entry
// hands it, and lives as long as the process: it owns every store and engine, holds the navigation
// state that windows, links, intents and notification clicks share (the area shown, three areas'
// tabs, the History and What's New sheets), makes each area's model the first time it is asked
// for, and gives every cleaning screen its feature services and the settings screens their
// actions. No globals: the entry makes the one instance and hands it to everything.
//
// Everything here belongs to the main scheduler, except makeContext() and healthInputs(), which
// block and are for workers only. Changes are announced through subscribe(), after they are made.
//
// Use:
//   auto environment = AppEnvironment::make(AppFacilities::system(mainScheduler));
//   environment->setSelectedArea(Area::cleanup);
//   auto flow = environment->cleanupModel();
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ApplicationsFeature/AppsModel.h"
#include "AssistantFeature/AssistantModel.h"
#include "AssistantKit/MacAbilities.h"
#include "AssistantKit/MemoryStore.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "CloudEngine/CloudEngine.h"
#include "CleanupFeature/CleanupFeature.h"
#include "CloudFeature/CloudModel.h"
#include "ClutterEngine/ClutterEngine.h"
#include "ClutterFeature/ClutterFeature.h"
#include "DesignSystem/FloatingOrb.h"
#include "FileSystemKit/Volumes.h"
#include "HealthEngine/HealthInputs.h"
#include "JunkEngine/JunkEngine.h"
#include "KivTidewell/AppFacilities.h"
#include "KivTidewell/Notifier.h"
#include "MenuFeature/MenuRecommendation.h"
#include "MenuFeature/MenuStatus.h"
#include "MenuFeature/ToolID.h"
#include "PerformanceEngine/PerformanceEngine.h"
#include "PerformanceFeature/PerformanceModel.h"
#include "PhotosEngine/PhotosEngine.h"
#include "PrivacyEngine/PrivacyEngine.h"
#include "PrivilegedClient/AdministratorRunner.h"
#include "ProtectionFeature/ProtectionModel.h"
#include "RulesKit/RulePackStore.h"
#include "RulesKit/RuleUpdater.h"
#include "SafetyKit/ItemCleaner.h"
#include "SafetyKit/RemovalGate.h"
#include "ScanFlowUI/FeatureServices.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SettingsFeature/SettingsActions.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/SettingsStore.h"
#include "SmartScanEngine/SmartScanEngine.h"
#include "SmartScanFeature/SmartScanFinding.h"
#include "SmartScanFeature/SmartScanModel.h"
#include "SpaceEngine/SpaceEngine.h"
#include "StorageMapFeature/StorageMapModel.h"
#include "Storage/CleanerDatabase.h"
#include "ThreatEngine/ThreatEngine.h"
#include "UpdatesEngine/InPlaceInstaller.h"
#include "UpdatesEngine/UpdatesEngine.h"
#include "UsageKit/UsageServices.h"

namespace kiv {

class AppEnvironment : public std::enable_shared_from_this<AppEnvironment> {
public:
    static constexpr std::string_view ownBundleID = "com.kiv.tidewell.mac";
    static constexpr std::string_view completionSoundFile = "/System/Library/Sounds/Glass.aiff";
    static constexpr double ruleCheckInterval = 86400;

    // What subscribe() names after a change.
    enum class Field {
        selectedArea,
        appsTab,
        speedTab,
        clutterTab,
        appsStarted,
        speedStarted,
        clutterStarted,
        showHistory,
        showWhatsNew,
        canCheckForUpdates,
        menuRecommendation,
        // A rules check ended: the rules version and anything read from the pack may be new.
        rules,
    };

    // Builds the graph. Its database opens on a thread of its own meanwhile; should not even an
    // in-memory one be made, every database operation fails.
    static std::shared_ptr<AppEnvironment> make(AppFacilities facilities);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void(Field)> callback) { return changes_.subscribe(std::move(callback)); }

    // Navigation. Setting a tab also leaves that area's start page.
    const std::optional<Area>& selectedArea() const { return selectedArea_; }
    void setSelectedArea(std::optional<Area> area);
    ApplicationsView::Tab appsTab() const { return appsTab_; }
    void setAppsTab(ApplicationsView::Tab tab);
    PerformanceView::Tab speedTab() const { return speedTab_; }
    void setSpeedTab(PerformanceView::Tab tab);
    ClutterView::Tab clutterTab() const { return clutterTab_; }
    void setClutterTab(ClutterView::Tab tab);
    bool appsStarted() const { return appsStarted_; }
    void setAppsStarted(bool started);
    bool speedStarted() const { return speedStarted_; }
    void setSpeedStarted(bool started);
    bool clutterStarted() const { return clutterStarted_; }
    void setClutterStarted(bool started);
    bool showHistory() const { return showHistory_; }
    void setShowHistory(bool shown);
    bool showWhatsNew() const { return showWhatsNew_; }
    void setShowWhatsNew(bool shown);
    // The areas of the sidebar, in order: all but the menu bar and those the rule pack switches off.
    std::vector<Area> visibleAreas() const;
    // The Smart Scan screen's follow-ups: an area, or a finding in its area with the last Smart
    // Scan's part handed over.
    void openFromSmartScan(Area area);
    void openFinding(SmartScanFinding finding);
    void showSmartScanLeftovers();
    // The banner's announcement now, if any.
    std::optional<Announcement> currentAnnouncement() const;
    // Opens a window by its id ("main"), when a window has handed in its opener.
    using WindowOpener = std::function<void(const std::string& windowID)>;
    const WindowOpener& openWindowAction() const { return openWindowAction_; }
    void setOpenWindowAction(WindowOpener opener) { openWindowAction_ = std::move(opener); }

    // The graph.
    const AppFacilities& facilities() const { return facilities_; }
    const Locations& locations() const { return facilities_.locations; }
    const std::string& supportFolder() const { return supportFolder_; }
    SettingsStore& settings() const { return *settings_; }
    Notifier& notifier() const { return *notifier_; }
    const std::shared_ptr<CleanerDatabase>& database() const { return database_; }
    const std::shared_ptr<RulePackStore>& rules() const { return rules_; }
    const std::shared_ptr<OwnTrashMoves>& trashMoves() const { return trashMoves_; }
    const std::shared_ptr<const RemovalGate>& gate() const { return gate_; }
    const std::shared_ptr<AdministratorRunner>& privileged() const { return privileged_; }
    const std::shared_ptr<const ItemCleaner>& cleaner() const { return cleaner_; }
    const std::shared_ptr<const JunkEngine>& junk() const { return junk_; }
    const std::shared_ptr<const AppsEngine>& apps() const { return apps_; }
    const std::shared_ptr<const ClutterEngine>& clutter() const { return clutter_; }
    const std::shared_ptr<const SpaceEngine>& space() const { return space_; }
    const std::shared_ptr<const PerformanceEngine>& performance() const { return performance_; }
    const std::shared_ptr<const PrivacyEngine>& privacy() const { return privacy_; }
    const std::shared_ptr<const ThreatEngine>& threats() const { return threats_; }
    const std::shared_ptr<const CloudEngine>& cloud() const { return cloud_; }
    const std::shared_ptr<const PhotosEngine>& photos() const { return photos_; }
    const std::shared_ptr<const UpdatesEngine>& updates() const { return updates_; }
    const std::shared_ptr<const InPlaceInstaller>& installer() const { return installer_; }
    const std::shared_ptr<MemoryStore>& memories() const { return memories_; }
    const std::shared_ptr<const SmartScanEngine>& smart() const { return smart_; }
    const RuleUpdater& ruleUpdater() const { return *ruleUpdater_; }
    bool isReleaseBuild() const { return isReleaseBuild_; }
    platform::AppUpdater& updaterController() const { return *facilities_.updater; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    std::int64_t appBuild() const { return appBuild_; }
    UsageRecorder& usage() const { return *usage_.usageRecorder; }
    FloatingOrb& floatingOrb() const { return *floatingOrb_; }

    // The menu-bar panel's last recommendation and when it was made.
    using DatedRecommendation = std::pair<Date, std::optional<MenuRecommendation>>;
    const std::optional<DatedRecommendation>& menuRecommendation() const { return menuRecommendation_; }
    void setMenuRecommendation(std::optional<DatedRecommendation> recommendation);

    // Made on first use, then the same object every time.
    const FeatureServices& services();
    const std::shared_ptr<SmartScanModel>& smartScanModel();
    const std::shared_ptr<ScanFlowModel>& cleanupModel();
    const std::shared_ptr<PerformanceModel>& performanceModel();
    const std::shared_ptr<AppsModel>& appsModel();
    const std::shared_ptr<UpdatesModel>& updatesModel();
    const std::shared_ptr<ScanFlowModel>& clutterModel();
    const std::shared_ptr<ScanFlowModel>& photosModel();
    const std::shared_ptr<StorageMapModel>& storageMapModel();
    const std::shared_ptr<ProtectionModel>& protectionModel();
    const std::shared_ptr<CloudModel>& cloudModel();
    const std::shared_ptr<AssistantModel>& assistantModel();
    const std::shared_ptr<const MacAbilities>& abilities();
    // The names of the lazy members made so far, in the order they were made.
    const std::vector<std::string>& made() const { return made_; }

    // A scan's input: the running apps, the ignore rules, full disk access and the scan
    // preferences. Blocks; on a worker only, never on the main thread.
    ScanContext makeContext() const;
    // The health facts with the app's records of its own scans. Blocks; on a worker only.
    HealthInputs healthInputs() const;

    // The shell's side of a finished clean, a finished scan and a finished Smart Scan.
    void cleaned(Area area, const CleanReport& report);
    void scanned(Area area, const ScanResult& result);
    void smartScanFinished(const SmartScanResult& result);

    // Downloads newer rules; `done` gets the sentence for the user on the main scheduler.
    void checkRules(std::function<void(std::string)> done);
    // Starts a check unless one was made less than a day ago; true when one started.
    bool checkRulesIfDue();
    // What the settings screens reach the app through, made afresh on every call.
    SettingsActions settingsActions();
    // The identifier of the sound a clean ends with, made on first use and never again; 0 is none.
    std::uint32_t completionSound();

    // Navigation from outside: links, tools, intents, menu commands, notification clicks
    // (AppNavigation.cpp). Main scheduler.
    // Shows the area (none or the menu bar keeps the selection) and brings the window "main" up,
    // reopening it through the open-window action when it was closed.
    void open(std::optional<Area> area);
    void openTool(ToolID tool);
    // A `kivcleaner` link; links of any other scheme are ignored.
    void handle(const std::string& url);
    void showTrashedApp(const std::string& path);
    // A click on one of the app's notifications, by its user info: "trashedApp", else "tool"
    // (an unknown one opens the area), else "area" or only the window.
    void openNotification(const std::map<std::string, std::string>& userInfo);
    // From now on, a click on one of the app's notifications goes to openNotification().
    void routeNotificationClicks();

    // Actions outside any flow (BackgroundActions.cpp). Each starts on the main scheduler, does
    // its blocking part on the pool and ends with `done` on the main scheduler.
    // The known threats a quick check found; none when the check failed.
    void runBackgroundMalwareCheck(std::function<void(std::optional<std::int64_t>)> done);
    void checkNewItems(std::vector<std::string> changed, std::function<void(std::vector<ScanItem>)> done);
    void freeUpMemory(std::function<void(std::string)> done);
    void trashContents(std::function<void(std::vector<ScanItem>)> done);
    void emptyTrash(std::vector<ScanItem> items, std::function<void(std::string)> done);
    // Lists, asks, empties and reports through modal alerts.
    void confirmEmptyTrash(std::function<void()> done = {});
    void menuStatus(std::function<void(MenuStatus)> done);
    // Empties the volume's Trash first when the user asked for it; none on success, else the text.
    void eject(VolumeInfo volume, std::function<void(std::optional<std::string>)> done);

    // The paths a new-item check looks at: bundles for changes inside them, no downloads in
    // progress, each path once, at most 200.
    static std::vector<std::string> pathsToCheck(const std::vector<std::string>& changed);
    // The entries of one Trash folder, opened with no link on its path; with `owner`, only a folder
    // that user owns is read. Blocking, on the pool.
    static std::vector<ScanItem> trashItems(const std::string& folder, std::optional<std::uint32_t> owner = std::nullopt);
    // The text after freeing memory: what the task said, or the gain in available memory.
    static std::string memoryText(const std::vector<SpeedTaskOutcome>& outcomes, const MemorySnapshot& before,
                                  const std::optional<MemorySnapshot>& after);
    // The empty-Trash question's informative text.
    static std::string emptyTrashQuestion(const std::vector<ScanItem>& items);
    static constexpr std::size_t mostPathsChecked = 200;
    static constexpr double recommendationLifetime = 600;

    // The launch's own steps and the menus' commands (AppEnvironmentLaunch.cpp). Main scheduler.
    // The bundle's short version; none when missing or not a text.
    std::optional<std::string> bundleVersion() const;
    // Counts this start and, from now on, the completion of onboarding.
    void recordLaunch();
    // Stores the running version as seen and raises the What's New sheet when it has notes.
    void checkWhatsNew();
    // Opens a new mail to the maker's support address.
    void sendFeedback();
    // Asks in a modal alert, then removes the app's own files, settings and bundle, and quits
    // through `quit`.
    void uninstallSelf(std::function<void()> quit);

    // "cleaner.sqlite" in the folder, else a database in memory for this run; opened aside, as
    // creating the file syncs it several times.
    static std::shared_ptr<CleanerDatabase> openDatabase(const std::string& supportFolder);
    // Whether the bundle is signed by the maker's team as a release.
    static bool isSignedReleaseBuild(const platform::CodeSigning& signing, const std::string& bundlePath);
    // The requirement text that check validates against.
    static std::string releaseBuildRequirement();

private:
    explicit AppEnvironment(AppFacilities facilities);
    void build();
    void changed(Field field);
    template <typename T, typename Make>
    const std::shared_ptr<T>& lazily(std::shared_ptr<T>& slot, std::string_view name, Make make);

    AppFacilities facilities_;
    std::string supportFolder_;

    std::optional<Area> selectedArea_ = Area::smartScan;
    ApplicationsView::Tab appsTab_ = ApplicationsView::Tab::uninstaller;
    PerformanceView::Tab speedTab_ = PerformanceView::Tab::maintenance;
    ClutterView::Tab clutterTab_ = ClutterView::Tab::files;
    bool appsStarted_ = false;
    bool speedStarted_ = false;
    bool clutterStarted_ = false;
    bool showHistory_ = false;
    bool showWhatsNew_ = false;

    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<Notifier> notifier_;
    std::shared_ptr<CleanerDatabase> database_;
    std::int64_t appBuild_ = 1;
    std::shared_ptr<RulePackStore> rules_;
    std::vector<std::string> ownPaths_;
    std::shared_ptr<OwnTrashMoves> trashMoves_;
    std::shared_ptr<const RemovalGate> gate_;
    bool isReleaseBuild_ = false;
    std::shared_ptr<AdministratorRunner> privileged_;
    std::shared_ptr<const ItemCleaner> cleaner_;
    std::shared_ptr<const JunkEngine> junk_;
    std::shared_ptr<const AppsEngine> apps_;
    std::shared_ptr<const ClutterEngine> clutter_;
    std::shared_ptr<const SpaceEngine> space_;
    std::shared_ptr<const PerformanceEngine> performance_;
    std::shared_ptr<const PrivacyEngine> privacy_;
    std::shared_ptr<const ThreatEngine> threats_;
    std::shared_ptr<const CloudEngine> cloud_;
    std::shared_ptr<const PhotosEngine> photos_;
    std::shared_ptr<const UpdatesEngine> updates_;
    std::shared_ptr<const InPlaceInstaller> installer_;
    std::shared_ptr<MemoryStore> memories_;
    std::shared_ptr<const SmartScanEngine> smart_;
    std::unique_ptr<RuleUpdater> ruleUpdater_;
    bool canCheckForUpdates_ = false;
    UsageServices usage_;
    std::unique_ptr<FloatingOrb> floatingOrb_;
    std::optional<DatedRecommendation> menuRecommendation_;
    std::optional<std::uint32_t> completionSound_;
    WindowOpener openWindowAction_;
    Subscription onboardingWatch_;

    std::shared_ptr<FeatureServices> services_;
    std::shared_ptr<SmartScanModel> smartScanModel_;
    std::shared_ptr<ScanFlowModel> cleanupModel_;
    std::shared_ptr<PerformanceModel> performanceModel_;
    std::shared_ptr<AppsModel> appsModel_;
    std::shared_ptr<UpdatesModel> updatesModel_;
    std::shared_ptr<ScanFlowModel> clutterModel_;
    std::shared_ptr<ScanFlowModel> photosModel_;
    std::shared_ptr<StorageMapModel> storageMapModel_;
    std::shared_ptr<ProtectionModel> protectionModel_;
    std::shared_ptr<CloudModel> cloudModel_;
    std::shared_ptr<AssistantModel> assistantModel_;
    std::shared_ptr<const MacAbilities> abilities_;
    std::vector<std::string> made_;

    ChangeSignal<Field> changes_;
};

}  // namespace kiv
