#include "KivTidewell/AppEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "AppCatalogKit/AppCatalog.h"
#include "AppCatalogKit/AppNames.h"
#include "AssistantKit/AssistantServices.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/Shell.h"
#include "FileSystemKit/FileFacts.h"
#include "FileSystemKit/Volumes.h"
#include "JunkEngine/JunkCategories.h"
#include "NetworkingKit/Fetch.h"
#include "PermissionsKit/Permissions.h"
#include "PhotosEngine/PicturesFolderLibrary.h"
#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/Locale.h"
#include "PlatformKit/MainBundle.h"
#include "PlatformKit/ToolRunner.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "RulesKit/BundledRulePack.h"
#include "ScanFlowUI/FlowScreen.h"
#include "kiv/BuildSettings.h"

namespace kiv {

namespace {

constexpr double commandTimeout = 120;
constexpr std::int64_t fetchLimit = 8'000'000;

bool isExecutableFile(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool existsAt(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0;
}

}  // namespace

AppFacilities AppFacilities::system(std::shared_ptr<Scheduler> main) {
    AppFacilities f;
    f.main = std::move(main);
    f.bundlePath = platform::mainBundlePath();
    f.running = platform::makeRunningApplications();
    f.signing = platform::makeCodeSigning();
    f.evict = platform::evictUbiquitousItem;
    f.urlOpener = platform::makeDesktopURLOpener();
    f.notificationCenter = platform::makeLinuxNotificationCenter();
    f.loginItems = platform::makeAutostartLoginItem(platform::defaultAutostartFolder(f.locations.home()),
                                                    "com.kiv.tidewell.mac.desktop",
                                                    f.bundlePath + "/Contents/MacOS/Kiv Tidewell");
    f.sound = platform::makeCanberraSystemSound();
    f.updater = std::make_shared<platform::NoAppUpdater>();
    f.finderSync = std::make_shared<platform::NoFinderSync>();
    f.languages = platform::makeEnvironmentPreferredLanguages();
    f.elevator = platform::makeElevator();
    f.trash = std::make_shared<platform::UserTrash>(f.locations.home(), f.locations.userID());
    return f;
}

std::shared_ptr<AppEnvironment> AppEnvironment::make(AppFacilities facilities) {
    auto environment = std::shared_ptr<AppEnvironment>(new AppEnvironment(std::move(facilities)));
    environment->build();
    return environment;
}

AppEnvironment::AppEnvironment(AppFacilities facilities) : facilities_(std::move(facilities)) {
    auto& f = facilities_;
    if (!f.main) throw std::invalid_argument("The object graph needs a main scheduler.");
    if (!f.clock) f.clock = systemClock();
    if (!f.running) f.running = platform::makeRunningApplications();
    if (!f.signing) f.signing = std::make_shared<platform::LinuxCodeSigning>();
    if (!f.evict) f.evict = platform::evictUbiquitousItem;
    if (!f.sound) f.sound = std::make_shared<platform::FakeSystemSound>();
    if (!f.updater) f.updater = std::make_shared<platform::NoAppUpdater>();
    if (!f.finderSync) f.finderSync = std::make_shared<platform::NoFinderSync>();
    if (!f.applicationState) f.applicationState = std::make_shared<platform::FakeApplicationState>(true);
    if (!f.notificationCenter) f.notificationCenter = platform::makeLinuxNotificationCenter();
    if (!f.languages) f.languages = platform::makeEnvironmentPreferredLanguages();
    if (!f.elevator) f.elevator = platform::makeElevator();
    if (!f.trash) f.trash = std::make_shared<platform::UserTrash>(f.locations.home(), f.locations.userID());
    if (!f.activation) f.activation = std::make_shared<platform::NoAppActivation>();
    if (!f.alerts) f.alerts = std::make_shared<platform::DecliningModalAlerts>();
    if (!f.screenCleaner) f.screenCleaner = std::make_shared<NoScreenCleaner>();
    if (!f.ejector) f.ejector = std::make_shared<platform::UnmountEjector>();
    if (f.rulesAddress.empty()) f.rulesAddress = RuleUpdater::defaultAddress();
    if (f.rulesPublicKey.empty()) f.rulesPublicKey = BuildSettings::rulesPublicKey;
    if (f.supportEmail.empty()) f.supportEmail = BuildSettings::supportEmail;
    floatingOrb_ = std::make_unique<FloatingOrb>();
}

AppEnvironment::~AppEnvironment() = default;

// In the order the stores and engines depend on each other; each gets what it names, no more.
void AppEnvironment::build() {
    auto& f = facilities_;
    const Locations& locations = f.locations;
    std::weak_ptr<AppEnvironment> weak = weak_from_this();

    if (!f.defaults) f.defaults = platform::openUserDefaults(locations, SettingsStore::domain);
    settings_ = std::make_unique<SettingsStore>(f.defaults, f.languages);
    notifier_ = std::make_unique<Notifier>(f.main, f.clock, f.defaults, f.notificationCenter, f.bundlePath);

    supportFolder_ = locations.ownSupportFolder();
    // A failure shows later, as each store fails in its own way.
    std::error_code ignored;
    std::filesystem::create_directories(supportFolder_, ignored);
    database_ = openDatabase(supportFolder_);
    appBuild_ = platform::buildNumber(f.bundlePath);
    rules_ = std::make_shared<RulePackStore>(BundledRulePack::pack(), supportFolder_ + "/rules.signed.json", appBuild_,
                                             f.rulesPublicKey);

    ownPaths_ = {f.bundlePath};
    trashMoves_ = std::make_shared<OwnTrashMoves>();
    gate_ = std::make_shared<RemovalGate>(ProtectedPaths(locations, ownPaths_, {}), false, trashMoves_, f.trash, f.clock);
    isReleaseBuild_ = isSignedReleaseBuild(*f.signing, f.bundlePath);
    const std::string requirement = isReleaseBuild_ ? PrivilegedIdentity::releaseRequirement()
                                                    : PrivilegedIdentity::developmentRequirement();
    privileged_ = std::make_shared<AdministratorRunner>(
        f.bundlePath + "/Contents/Helpers/" + std::string(PrivilegedIdentity::toolName), requirement,
        std::string(AdministratorRunner::builtToolSHA256()), locations.home(), trashMoves_, f.elevator, f.trash, f.clock);
    cleaner_ = std::make_shared<ItemCleaner>(gate_, privileged_, locations.userID());

    // The functions handed to engines touch no environment state, so any thread may call them.
    const auto volumes = [] { return Volumes::mounted(); };
    const auto running = f.running;
    const auto isRunning = [running](const std::string& bundleID) { return running->isRunning(bundleID); };
    const Shell::Runner command = platform::makeToolRunner(
        [](const std::string& tool, const std::vector<std::string>& arguments) {
            return Shell::run(tool, arguments, commandTimeout, true);
        });
    const auto assistant = AssistantServices::current(locations);
    const auto names = [&] { return std::make_shared<AppNames>(assistant.apps); };

    junk_ = std::make_shared<JunkEngine>(rules_, cleaner_, volumes, locations, JunkServices{names(), assistant.dates});
    apps_ = std::make_shared<AppsEngine>(cleaner_, std::string(ownBundleID), AppsEngine::Platform{names(), {}, f.clock});
    clutter_ = std::make_shared<ClutterEngine>(cleaner_, database_);
    space_ = std::make_shared<SpaceEngine>(cleaner_);
    performance_ = std::make_shared<PerformanceEngine>(privileged_, gate_);
    privacy_ = std::make_shared<PrivacyEngine>(locations, ownPaths_, privileged_, isRunning, command,
                                               std::string(ownBundleID), false, PrivacyEngine::Platform{names(), f.clock});
    threats_ = std::make_shared<ThreatEngine>(
        locations, ownPaths_, privileged_,
        [rules = rules_] {
            const RulePack pack = rules->current();
            return ThreatEngine::Indicators{pack.threats.value_or(std::vector<ThreatIndicator>{}), pack.version};
        },
        ThreatLists::appleFolder, volumes, platform::makeToolRunner(command, platform::UnpackBound{}), false);
    cloud_ = std::make_shared<CloudEngine>(locations, ownPaths_, trashMoves_, false, command, f.evict,
                                           CloudEngine::Platform{.trash = f.trash});
    auto confirm = f.confirmPhotoDeletion ? f.confirmPhotoDeletion
                                          : platform::PhotoDeletionConfirmer([](const auto&) { return false; });
    photos_ = std::make_shared<PhotosEngine>(
        supportFolder_ + "/Thumbs",
        std::make_shared<PicturesFolderLibrary>(locations.home(), f.trash, std::move(confirm), trashMoves_, f.clock));
    updates_ = std::make_shared<UpdatesEngine>(std::string(ownBundleID), platform::currentRegionCode(),
                                               [](const std::string& url) { return Fetch::data(url, fetchLimit); });
    installer_ = std::make_shared<InPlaceInstaller>(
        supportFolder_ + "/Updates", command,
        [](const std::string& url, const std::string& file, std::int64_t maxBytes) { Fetch::download(url, file, maxBytes); },
        isRunning, InPlaceInstaller::Platform{f.trash, f.signing, AppReader()});
    memories_ = std::make_shared<MemoryStore>(supportFolder_ + "/assistant-memories.json", f.clock);
    smart_ = std::make_shared<SmartScanEngine>(junk_, apps_, clutter_, threats_, updates_, f.clock);
    ruleUpdater_ = std::make_unique<RuleUpdater>(rules_, f.rulesAddress, f.rulesCertificates);

    // A build that is no signed release never starts its updater, so the update command stays off.
    if (isReleaseBuild_) {
        f.updater->start();
        f.updater->onCanCheckForUpdatesChange([weak](bool can) {
            auto self = weak.lock();
            if (!self || self->canCheckForUpdates_ == can) return;
            self->canCheckForUpdates_ = can;
            self->changed(Field::canCheckForUpdates);
        });
        canCheckForUpdates_ = f.updater->canCheckForUpdates();
    }

    UsageServiceParts usage;
    usage.supportFolder = supportFolder_;
    usage.bundlePath = f.bundlePath;
    usage.mainScheduler = f.main;
    usage.languages = f.languages;
    usage.now = f.clock;
    usage.config = f.serviceConfig;
    usage.transport = f.serviceTransport;
    usage_ = makeUsageServices(std::move(usage), *settings_);

    Log::app.notice("Started; release build: {}, rules version {}", isReleaseBuild_ ? 1 : 0, rules_->current().version);
}

std::shared_ptr<CleanerDatabase> AppEnvironment::openDatabase(const std::string& supportFolder) {
    return CleanerDatabase::openInBackground(supportFolder + "/cleaner.sqlite", [](const std::exception& e) {
        Log::storage.error("Database could not open, history kept in memory: {}", e.what());
    });
}

std::string AppEnvironment::releaseBuildRequirement() {
    return "anchor apple generic and certificate leaf[subject.OU] = \"" + std::string(PrivilegedIdentity::teamID) + "\"";
}

bool AppEnvironment::isSignedReleaseBuild(const platform::CodeSigning& signing, const std::string& bundlePath) {
    return signing.validate(bundlePath, releaseBuildRequirement(), 0) == platform::StaticCodeCheck::satisfied;
}

void AppEnvironment::changed(Field field) { changes_.send(field); }

// Navigation.

void AppEnvironment::setSelectedArea(std::optional<Area> area) {
    const auto old = selectedArea_;
    selectedArea_ = area;
    changed(Field::selectedArea);
    if (area && area != old)
        usage().record(UsageEvent::Name::areaOpened, {.area = std::string(area::rawValue(*area))});
}

void AppEnvironment::setAppsTab(ApplicationsView::Tab tab) {
    appsTab_ = tab;
    changed(Field::appsTab);
    setAppsStarted(true);
}

void AppEnvironment::setSpeedTab(PerformanceView::Tab tab) {
    speedTab_ = tab;
    changed(Field::speedTab);
    setSpeedStarted(true);
}

void AppEnvironment::setClutterTab(ClutterView::Tab tab) {
    clutterTab_ = tab;
    changed(Field::clutterTab);
    setClutterStarted(true);
}

void AppEnvironment::setAppsStarted(bool started) {
    appsStarted_ = started;
    changed(Field::appsStarted);
}

void AppEnvironment::setSpeedStarted(bool started) {
    speedStarted_ = started;
    changed(Field::speedStarted);
}

void AppEnvironment::setClutterStarted(bool started) {
    clutterStarted_ = started;
    changed(Field::clutterStarted);
}

void AppEnvironment::setShowHistory(bool shown) {
    showHistory_ = shown;
    changed(Field::showHistory);
}

void AppEnvironment::setShowWhatsNew(bool shown) {
    showWhatsNew_ = shown;
    changed(Field::showWhatsNew);
}

std::vector<Area> AppEnvironment::visibleAreas() const {
    const auto switches = rules_->current().switches.value_or(std::map<std::string, bool>{});
    std::vector<Area> areas;
    for (const Area a : area::allCases) {
        if (a == Area::menuBar) continue;
        auto it = switches.find("area." + std::string(area::rawValue(a)));
        if (it != switches.end() && !it->second) continue;
        areas.push_back(a);
    }
    return areas;
}

void AppEnvironment::setMenuRecommendation(std::optional<DatedRecommendation> recommendation) {
    menuRecommendation_ = std::move(recommendation);
    changed(Field::menuRecommendation);
}

// Lazy members.

template <typename T, typename Make>
const std::shared_ptr<T>& AppEnvironment::lazily(std::shared_ptr<T>& slot, std::string_view name, Make make) {
    if (!slot) {
        slot = make();
        made_.emplace_back(name);
    }
    return slot;
}

const FeatureServices& AppEnvironment::services() {
    return *lazily(services_, "services", [this] {
        std::weak_ptr<AppEnvironment> weak = weak_from_this();
        auto probe = FullDiskAccess::probePath(locations());
        auto opener = facilities_.urlOpener;
        return std::make_shared<FeatureServices>(FeatureServices{
            .makeContext = [weak] {
                auto self = weak.lock();
                if (!self) throw Cancelled();
                return self->makeContext();
            },
            .history = database_,
            .ignoreList = database_,
            .hasFullDiskAccess = [probe] { return FullDiskAccess::isGranted(probe); },
            .openFullDiskAccessSettings =
                [opener] {
                    if (opener) SystemSettings::open(SettingsPage::fullDiskAccess, *opener);
                },
            .cleaned =
                [weak](Area area, const CleanReport& report) {
                    if (auto self = weak.lock()) self->cleaned(area, report);
                },
            .scanned =
                [weak](Area area, const ScanResult& result) {
                    if (auto self = weak.lock()) self->scanned(area, result);
                },
        });
    });
}

const std::shared_ptr<SmartScanModel>& AppEnvironment::smartScanModel() {
    return lazily(smartScanModel_, "smartScanModel", [this] {
        auto model = SmartScanModel::make(smart_, services(), *settings_, facilities_.main);
        model->onFinished = [weak = weak_from_this()](const SmartScanResult& result) {
            if (auto self = weak.lock()) self->smartScanFinished(result);
        };
        return model;
    });
}

const std::shared_ptr<ScanFlowModel>& AppEnvironment::cleanupModel() {
    return lazily(cleanupModel_, "cleanupModel",
                  [this] { return CleanupFeature::makeModel(junk_, services(), facilities_.main); });
}

const std::shared_ptr<PerformanceModel>& AppEnvironment::performanceModel() {
    return lazily(performanceModel_, "performanceModel",
                  [this] { return std::make_shared<PerformanceModel>(performance_, services(), *settings_); });
}

const std::shared_ptr<AppsModel>& AppEnvironment::appsModel() {
    return lazily(appsModel_, "appsModel", [this] { return AppsModel::make(apps_, services(), facilities_.main); });
}

const std::shared_ptr<UpdatesModel>& AppEnvironment::updatesModel() {
    return lazily(updatesModel_, "updatesModel", [this] {
        std::weak_ptr<AppEnvironment> weak = weak_from_this();
        return std::make_shared<UpdatesModel>(
            updates_, installer_, apps_, services(),
            [weak] {
                auto self = weak.lock();
                return self && self->settings_->checkAppUpdates.value();
            },
            facilities_.clock);
    });
}

const std::shared_ptr<ScanFlowModel>& AppEnvironment::clutterModel() {
    return lazily(clutterModel_, "clutterModel",
                  [this] { return ClutterFeature::makeModel(clutter_, services(), facilities_.main); });
}

const std::shared_ptr<ScanFlowModel>& AppEnvironment::photosModel() {
    return lazily(photosModel_, "photosModel",
                  [this] { return ClutterFeature::makePhotosModel(photos_, services(), facilities_.main); });
}

const std::shared_ptr<StorageMapModel>& AppEnvironment::storageMapModel() {
    return lazily(storageMapModel_, "storageMapModel",
                  [this] { return std::make_shared<StorageMapModel>(space_, services()); });
}

const std::shared_ptr<ProtectionModel>& AppEnvironment::protectionModel() {
    return lazily(protectionModel_, "protectionModel", [this] {
        return std::make_shared<ProtectionModel>(threats_, privacy_, services(), *settings_, facilities_.supportEmail,
                                                 facilities_.main);
    });
}

const std::shared_ptr<CloudModel>& AppEnvironment::cloudModel() {
    return lazily(cloudModel_, "cloudModel", [this] { return std::make_shared<CloudModel>(cloud_, services()); });
}

const std::shared_ptr<AssistantModel>& AppEnvironment::assistantModel() {
    return lazily(assistantModel_, "assistantModel",
                  [this] { return std::make_shared<AssistantModel>(abilities(), memories_, database_); });
}

const std::shared_ptr<const MacAbilities>& AppEnvironment::abilities() {
    return lazily(abilities_, "abilities", [this]() -> std::shared_ptr<const MacAbilities> {
        std::weak_ptr<AppEnvironment> weak = weak_from_this();
        const auto clutterScan = [clutter = clutter_](std::int64_t part) {
            return [clutter, part](const ScanContext& context) {
                CancellationFlag neverSet;
                return clutter->scan(context, ClutterParts{part}, nullptr, neverSet);
            };
        };
        return std::make_shared<MacAbilities>(
            locations().home(),
            [weak] {
                auto self = weak.lock();
                if (!self) throw Cancelled();
                return self->makeContext();
            },
            [junk = junk_](const ScanContext& context) {
                const CancellationFlag neverSet;
                return junk->scan(context, nullptr, neverSet);
            },
            clutterScan(ClutterParts::large), clutterScan(ClutterParts::downloads),
            [weak] {
                auto self = weak.lock();
                if (!self) throw Cancelled();
                return self->healthInputs();
            },
            database_, AssistantServices::current(locations()));
    });
}

// Feature services and scan hooks.

ScanContext AppEnvironment::makeContext() const {
    struct OnMain {
        std::set<std::string> running;
        bool access = false;
        ScanPreferences preferences;
    };
    // The settings store has no lock and belongs to the main thread, so its part is read there.
    OnMain main;
    try {
        main = waitOnMain(*facilities_.main, [this] {
            return OnMain{facilities_.running->bundleIdentifiers(),
                          FullDiskAccess::isGranted(FullDiskAccess::probePath(locations())), settings_->preferences()};
        });
    } catch (const std::future_error&) {
        throw Cancelled();  // the main scheduler is gone: the app is quitting
    }
    std::vector<IgnoreRule> ignoreRules;
    try {
        ignoreRules = database_->ignoreRules();
    } catch (const std::exception& e) {
        Log::storage.error("Ignore list unreadable: {}", e.what());
    }
    return ScanContext{locations(), main.access, std::move(main.running), std::move(ignoreRules),
                       std::move(main.preferences)};
}

HealthInputs AppEnvironment::healthInputs() const {
    struct Records {
        std::optional<std::int64_t> threatsFound;
        std::optional<Date> lastThreatScan, lastSmartScan;
        std::optional<std::int64_t> junk;
    };
    Records r;
    try {
        r = waitOnMain(*facilities_.main, [this] {
            return Records{settings_->threatsFound(), settings_->lastThreatScan(), settings_->lastSmartScan(),
                           settings_->lastSmartScanJunk()};
        });
    } catch (const std::future_error&) {
        throw Cancelled();
    }
    const bool access = FullDiskAccess::isGranted(FullDiskAccess::probePath(locations()));
    return HealthInputs::read(access, r.threatsFound, r.lastThreatScan, r.lastSmartScan, r.junk);
}

void AppEnvironment::cleaned(Area area, const CleanReport& report) {
    const std::int64_t removed = report.removedCount();
    const std::int64_t freed = report.freedBytes();
    if (!report.cancelled || removed >= 1)
        usage().record(UsageEvent::Name::cleanCompleted, {.area = std::string(area::rawValue(area)),
                                                          .mb = UsageEvent::megabytes(freed), .items = removed});
    if (area == Area::smartScan || area == Area::cleanup) {
        settings_->junkCleaned(freed);
        setMenuRecommendation(std::nullopt);
    }
    if (settings_->playSounds.value() && removed >= 1)
        if (const std::uint32_t sound = completionSound()) facilities_.sound->play(sound);
}

void AppEnvironment::scanned(Area area, const ScanResult& result) {
    usage().record(UsageEvent::Name::scanCompleted,
                   {.area = std::string(area::rawValue(area)), .mb = UsageEvent::megabytes(result.bytes()),
                    .items = static_cast<std::int64_t>(flowScreen::itemCount(result))});
}

void AppEnvironment::smartScanFinished(const SmartScanResult& result) {
    usage().record(UsageEvent::Name::scanCompleted,
                   {.area = "smartScan", .mb = UsageEvent::megabytes(result.junk ? result.junk->bytes() : 0)});
    settings_->setLastSmartScan(result.finishedAt);
    if (result.junk) settings_->setLastSmartScanJunk(result.junk->bytes());
    if (result.threats) {
        settings_->setLastThreatScan(result.finishedAt);
        settings_->setThreatsFound(result.threatCount());
        protectionModel()->refresh();
    }
    if (facilities_.applicationState->isActive()) return;
    const std::int64_t threats = result.threatCount();
    const std::string body = threats < 1 ? "Open Kiv Tidewell to see what it found."
                                         : std::to_string(threats) + " threat" + (threats == 1 ? "" : "s") +
                                               " found. Open Kiv Tidewell to review them.";
    const auto seconds = static_cast<std::int64_t>(std::trunc(secondsSince1970(result.finishedAt)));
    notifier_->post("smartScanDone-" + std::to_string(seconds), "Smart Scan finished", body, {{"area", "smartScan"}},
                    Seconds(86400));
}

// Rules, settings actions and the completion sound.

void AppEnvironment::checkRules(std::function<void(std::string)> done) {
    inBackground(
        facilities_.main, [updater = *ruleUpdater_] { return updater.check(); },
        [weak = weak_from_this(), done = std::move(done)](std::future<RuleUpdater::Outcome> future) {
            auto self = weak.lock();
            if (!self) return;
            const RuleUpdater::Outcome outcome = future.get();
            // Whatever the outcome, so a failing check waits a day like any other.
            self->settings_->setLastRuleCheck(self->facilities_.clock());
            self->changed(Field::rules);
            std::string text;
            if (auto updated = std::get_if<RuleUpdater::Updated>(&outcome))
                text = "Updated to rules version " + std::to_string(updated->version) + ".";
            else if (auto failed = std::get_if<RuleUpdater::Failed>(&outcome))
                text = "Could not check for new rules. " + failed->message;
            else
                text = "You have the newest rules (version " + std::to_string(self->rules_->current().version) + ").";
            if (done) done(std::move(text));
        });
}

bool AppEnvironment::checkRulesIfDue() {
    // A last check in the future counts as recent.
    if (auto last = settings_->lastRuleCheck(); last && (facilities_.clock() - *last).count() < ruleCheckInterval)
        return false;
    checkRules({});
    return true;
}

SettingsActions AppEnvironment::settingsActions() {
    SettingsActions actions;
    if (isReleaseBuild_) {
        auto updater = facilities_.updater;
        actions.automaticUpdates = SettingsActions::Toggle{[updater] { return updater->automaticallyChecksForUpdates(); },
                                                           [updater](bool on) { updater->setAutomaticallyChecksForUpdates(on); }};
    }
    const std::string mcp = facilities_.bundlePath + "/Contents/Helpers/kiv-cleaner-mcp";
    const std::string plugIns = facilities_.bundlePath + "/Contents/PlugIns";
    const bool hasFinderRelay = FileFacts::isDirectory(plugIns) && existsAt(plugIns + "/FinderRelay.appex");
    for (const auto& category : JunkCategories::all()) actions.junkCategories.push_back({category.id, category.title});
    actions.ignoreList = database_;
    if (isExecutableFile(mcp)) actions.mcpHelperPath = mcp;
    if (hasFinderRelay) {
        auto finder = facilities_.finderSync;
        actions.showFinderExtensions = [finder] { finder->showExtensionManagementInterface(); };
        actions.finderRelayIsOn = [finder] { return finder->isExtensionEnabled(); };
    }
    actions.rulesVersion = [rules = rules_] { return rules->current().version; };
    actions.checkRules = [weak = weak_from_this()](std::function<void(std::string)> done) {
        if (auto self = weak.lock()) self->checkRules(std::move(done));
    };
    actions.eraseHistory = [database = database_, main = facilities_.main](std::function<void()> done) {
        inBackground(
            main, [database] { database->clear(); },
            [done = std::move(done)](std::future<void> outcome) {
                try {
                    outcome.get();
                } catch (const std::exception& e) {
                    Log::storage.error("Erasing history failed: {}", e.what());
                }
                if (done) done();
            });
    };
    return actions;
}

std::uint32_t AppEnvironment::completionSound() {
    if (!completionSound_) completionSound_ = facilities_.sound->create(std::string(completionSoundFile));
    return *completionSound_;
}

}  // namespace kiv
