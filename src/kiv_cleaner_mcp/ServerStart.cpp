/*
 * Builds what the assistant server needs from the app's own files: its database, bundle facts,
 * settings and rules, plus the scan engines. The constructor sets up the long-lived parts once,
 * while the scan context and the health inputs are put together anew at each call. An absent
 * database, bundle or settings domain becomes a null or default value, so the server can start
 * without them. abilities() hands all of this over as functions that own what they use.
 */
#include "kiv_cleaner_mcp/ServerStart.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Paths.h"
#include "FileSystemKit/Volumes.h"
#include "PermissionsKit/Permissions.h"
#include "PlatformKit/PropertyList.h"
#include "RulesKit/BundledRulePack.h"
#include "SafetyKit/ProtectedPaths.h"
#include "SafetyKit/RemovalGate.h"
#include "SettingsStore/SettingsStore.h"

namespace kiv {

namespace {

// "/a/b" gives "/a"; "/b" and a bare "b" both give "/".
std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Only a file the app made is opened, and the open itself creates nothing: a file removed after
// any test for it must not come back empty.
std::shared_ptr<CleanerDatabase> existingDatabase(const std::string& path) {
    try {
        return CleanerDatabase::openExisting(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Without a database, or when its rules cannot be read, the scan goes ahead with no ignore rules.
// Disk access is probed at each call instead of being remembered from the start.
ScanContext contextFor(const Locations& locations, const std::shared_ptr<CleanerDatabase>& database,
                       const platform::RunningApplications& running) {
    ScanContext context{locations, false, running.bundleIdentifiers(), {}, ScanPreferences{}};
    if (database) {
        try {
            context.ignoreRules = database->ignoreRules();
        } catch (const std::exception&) {
            context.ignoreRules.clear();
        }
    }
    context.hasFullDiskAccess = FullDiskAccess::isGranted(FullDiskAccess::probePath(locations));
    return context;
}

HealthInputs healthInputsFor(const Locations& locations, const std::optional<std::string>& bundleIdentifier) {
    std::optional<std::int64_t> threatsFound, junkBytes;
    std::optional<Date> lastThreatScan, lastSmartScan;
    // Without a settings domain all four values stay unset, and HealthInputs::read gets them as
    // unknown, not as zero.
    if (auto defaults = appDefaults(locations, bundleIdentifier)) {
        const SettingsStore settings(std::move(defaults));
        threatsFound = settings.threatsFound();
        lastThreatScan = settings.lastThreatScan();
        lastSmartScan = settings.lastSmartScan();
        junkBytes = settings.lastSmartScanJunk();
    }
    // The probe and the read run as blocking work. Capturing by reference works because run
    // returns the result, so the locals outlive the job.
    return BlockingIO::run([&] {
        const bool access = FullDiskAccess::isGranted(FullDiskAccess::probePath(locations));
        return HealthInputs::read(access, threatsFound, lastThreatScan, lastSmartScan, junkBytes);
    });
}

}  // namespace

// None when the program was started without a usable name or when that name does not resolve to an
// existing file. Symbolic links are followed, so a link to the program still leads to the bundle
// it lies in.
std::optional<std::string> executablePath(int argc, const char* const* argv) {
    if (argc < 1 || !argv || !argv[0] || argv[0][0] == '\0') return std::nullopt;
    // realpath reads a relative path against the working folder.
    char* resolved = ::realpath(argv[0], nullptr);
    if (!resolved) return std::nullopt;
    std::string path(resolved);
    // realpath allocated the buffer because it was given null, so it is freed here, after the
    // copy.
    std::free(resolved);
    return path;
}

// Each value found replaces a default, and one that is missing leaves its default standing. A
// build text that decimalBuild cannot read counts as missing.
AppInformation AppInformation::of(const std::optional<std::string>& executable) {
    AppInformation app;
    if (!executable) return app;
    // Two folders up from the program: "X.app/Contents/MacOS/tool" gives "X.app/Contents", where
    // Info.plist lies.
    const auto info = platform::readPropertyList(parentFolder(parentFolder(*executable)) + "/Info.plist");
    if (!info || !info->dictionary()) return app;
    if (const std::string* version = info->text("CFBundleShortVersionString")) app.version = *version;
    if (const std::string* build = info->text("CFBundleVersion"))
        if (auto number = platform::decimalBuild(*build)) app.build = *number;
    if (const std::string* identifier = info->text("CFBundleIdentifier")) app.bundleIdentifier = *identifier;
    return app;
}

// Null means there are no settings to read, and callers must test for it. Only an unusable
// identifier is caught here; any other exception passes on.
std::shared_ptr<platform::UserDefaults> appDefaults(const Locations& locations,
                                                    const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return nullptr;
    try {
        return platform::openUserDefaults(locations, *bundleIdentifier);
    } catch (const std::invalid_argument&) {
        return nullptr;  // empty, ".", "..", or holding a "/" or a NUL
    }
}

// The parameter is moved from, so everything after it reads locations_, which must therefore be
// declared before the members initialised from it.
ServerStart::ServerStart(Locations locations, const std::optional<std::string>& executable, std::string_view publicKey)
    : locations_(std::move(locations)),
      database_(existingDatabase(CleanerDatabase::defaultPath(locations_))),
      app_(AppInformation::of(executable)),
      services_(AssistantServices::current(locations_)) {
    // Needs app_ to be filled already, because the store is given the app's build number.
    rules_ = std::make_shared<RulePackStore>(BundledRulePack::pack(), locations_.ownSupportFolder() + "/rules.signed.json",
                                             app_.build, std::string(publicKey));
    // A gate that only checks and a cleaner without the administrator channel: no path through
    // the engines can remove anything, although the server never asks them to clean.
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations_), true, nullptr);
    cleaner_ = std::make_shared<ItemCleaner>(gate, nullptr, locations_.userID());
    JunkServices junkServices{std::make_shared<AppNames>(services_.apps), services_.dates};
    // Volumes are passed as a function, so the engine can ask for the mounted ones when it needs
    // them instead of keeping a list from the start.
    junk_ = std::make_shared<JunkEngine>(rules_, cleaner_, [] { return Volumes::mounted(); }, locations_, junkServices);
    clutter_ = std::make_shared<ClutterEngine>(cleaner_, nullptr);
    running_ = platform::makeRunningApplications();
}

ScanContext ServerStart::makeContext() const { return contextFor(locations_, database_, *running_); }

HealthInputs ServerStart::healthInputs() const { return healthInputsFor(locations_, app_.bundleIdentifier); }

// The functions capture copies and shared pointers, never `this`, so they stay valid after this
// ServerStart is gone. Keep it that way when adding one.
MacAbilities ServerStart::abilities() const {
    auto junk = junk_;
    auto clutter = clutter_;
    // Makes one scan function per part, so the large-file and the downloads scan share a single
    // engine.
    const auto clutterScan = [clutter](ClutterParts parts) {
        return [clutter, parts](const ScanContext& context) {
            // The engine wants a flag, but nothing sets this one: a scan started here runs to its
            // end.
            CancellationFlag neverSet;
            return clutter->scan(context, parts, nullptr, neverSet);
        };
    };
    return MacAbilities(
        locations_.home(),
        [locations = locations_, database = database_, running = running_] {
            return contextFor(locations, database, *running);
        },
        [junk](const ScanContext& context) {
            const CancellationFlag neverSet;
            return junk->scan(context, nullptr, neverSet);
        },
        clutterScan(ClutterParts{ClutterParts::large}), clutterScan(ClutterParts{ClutterParts::downloads}),
        [locations = locations_, bundleIdentifier = app_.bundleIdentifier] {
            return healthInputsFor(locations, bundleIdentifier);
        },
        database_, services_);
}

}  // namespace kiv
