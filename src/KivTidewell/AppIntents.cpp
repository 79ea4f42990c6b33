/*
 * Carries out shortcut actions by steering the one AppEnvironment rather than doing the work here.
 * An area choice is passed on through its raw name, and a typed app name is cleaned, turned into
 * candidate paths and looked up on disk. The result is set as navigation state first, and then the
 * area's model is told what to show.
 */
#include "KivTidewell/AppIntents.h"

#include <sys/stat.h>

#include <cctype>

#include "CleanerCore/Unicode.h"
#include "KivTidewell/AppEnvironment.h"

namespace kiv {

namespace areaChoice {

namespace {
// Indexed by the enum's number, so names, titles and AreaChoice must keep one order. The spellings
// must also be ones that area::fromRawValue knows, because openArea hands them over.
constexpr std::array<std::string_view, 10> names = {"smartScan", "assistant", "cleanup", "protection", "speed",
                                                    "applications", "files", "cloud", "storageMap", "tools"};
constexpr std::array<std::string_view, 10> titles = {"Smart Scan", "Assistant", "Cleanup", "Protection", "Speed",
                                                     "Apps", "Files", "Cloud", "Storage Map", "Tools"};
}  // namespace

std::string_view rawValue(AreaChoice c) { return names[static_cast<std::size_t>(c)]; }
std::string_view title(AreaChoice c) { return titles[static_cast<std::size_t>(c)]; }

std::optional<AreaChoice> fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == raw) return allCases[i];
    return std::nullopt;
}

}  // namespace areaChoice

namespace Intents {

void openArea(AppEnvironment& environment, AreaChoice choice) {
    environment.open(area::fromRawValue(areaChoice::rawValue(choice)));
}

void runSmartScan(AppEnvironment& environment) {
    environment.open(Area::smartScan);
    const auto flow = environment.smartScanModel()->flow();
    const auto kind = flow->phase().kind;
    if (kind == ScanFlowModel::Phase::Kind::scanning || kind == ScanFlowModel::Phase::Kind::cleaning) return;
    // Reached when no scan or clean is under way, so going back to the start discards a finished
    // or idle phase and cannot cut work short.
    flow->backToStart();
    flow->scan();
}

void freeUpMemory(AppEnvironment& environment, std::function<void(std::string)> done) {
    environment.freeUpMemory(std::move(done));
}

std::string appName(std::string_view typed) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!typed.empty() && space(typed.front())) typed.remove_prefix(1);
    while (!typed.empty() && space(typed.back())) typed.remove_suffix(1);
    std::string name(typed);
    // One suffix goes: " Foo.APP " becomes "Foo", while "Foo.app.app" becomes "Foo.app".
    if (Unicode::asciiLowercased(name).ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

std::vector<std::string> uninstallCandidates(const AppEnvironment& environment, const std::string& name) {
    // The name goes into a path: one that is no single file name would reach outside the two folders.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
    return {environment.locations().applications() + "/" + name + ".app",
            environment.locations().userApplications() + "/" + name + ".app"};
}

void uninstallApp(AppEnvironment& environment, const std::string& typed) {
    const std::string name = appName(typed);
    std::optional<std::string> chosen;
    // The first path that exists wins, so a copy in the shared folder hides one of the same name
    // in the user's own.
    for (const std::string& candidate : uninstallCandidates(environment, name)) {
        struct stat facts {};
        if (::stat(candidate.c_str(), &facts) == 0) {
            chosen = candidate;
            break;
        }
    }
    environment.setAppsTab(ApplicationsView::Tab::uninstaller);
    environment.setAppsStarted(true);
    environment.open(Area::applications);
    if (chosen)
        environment.appsModel()->reveal(*chosen);
    else
        environment.appsModel()->setSearch(name);
}

}  // namespace Intents

}  // namespace kiv
