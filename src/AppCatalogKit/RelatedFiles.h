// Everything an application keeps outside its bundle, found by name in a fixed list of Library
// folders of the home and the system root: support files, caches, preferences, containers, logs,
// crash reports, window state, web data, launch items, helper tools and scripts. It never opens a
// file and lists only what exists at the moment of the call.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/InstalledApp.h"
#include "AppCatalogKit/LaunchItems.h"
#include "CleanerCore/Locations.h"

namespace kiv {

enum class RelatedGroup {
    application, supportFiles, caches, preferences, containers, groupContainers, logs, crashReports, savedState,
    webData, launchItems, scripts
};

namespace relatedgroup {
inline constexpr std::array<RelatedGroup, 12> allCases = {
    RelatedGroup::application,  RelatedGroup::supportFiles, RelatedGroup::caches,
    RelatedGroup::preferences,  RelatedGroup::containers,   RelatedGroup::groupContainers,
    RelatedGroup::logs,         RelatedGroup::crashReports, RelatedGroup::savedState,
    RelatedGroup::webData,      RelatedGroup::launchItems,  RelatedGroup::scripts};
std::string_view rawValue(RelatedGroup group);  // also its id
std::string_view title(RelatedGroup group);
std::string_view symbol(RelatedGroup group);
std::optional<RelatedGroup> fromRawValue(std::string_view raw);
}  // namespace relatedgroup

struct RelatedFile {
    RelatedGroup group = RelatedGroup::application;
    std::string path;    // canonical folder part; the entry itself is never a link
    std::string anchor;  // the canonical folder it was found in
    bool needsAdministrator = false;
    // Found only through a helper name from the app's Info.plist or an identifier too short to
    // own a prefix ("com"): nothing but the name ties it to the app, so it is for review.
    bool looseMatch = false;
    bool operator==(const RelatedFile&) const = default;
};

class RelatedFilesFinder {
public:
    explicit RelatedFilesFinder(Locations locations) : locations_(std::move(locations)) {}

    // The app's own bundle first (when it exists), then the finds of every folder in a fixed order;
    // the first find of a path wins. Nothing inside the bundle is listed, and no entry that is
    // itself a link: the removal never follows one, and its target need not be the app's.
    // Entries another installed app claims through a longer identifier are left out: they are
    // that app's ("org.acme.editor.ce" beside "org.acme.editor"). An identifier of fewer than
    // three parts claims only names equal to it or to it with the folder's suffix.
    // Blocking; never fails.
    std::vector<RelatedFile> related(const InstalledApp& app, const std::vector<InstalledApp>& otherApps,
                                     const std::vector<LaunchItem>& launchItems) const;

    // Removing the path needs administrator rights: its owner cannot be read or is not the
    // process's real user, or that user may not write to its folder.
    static bool needsAdministrator(const std::string& path);

private:
    Locations locations_;
};

}  // namespace kiv
