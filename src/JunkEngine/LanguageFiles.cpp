#include "JunkEngine/LanguageFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "AppCatalogKit/AppReader.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/UUIDText.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::languagefiles {

namespace {

std::string lowercased(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool endsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (auto* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

// A move that never replaces and never copies: a bundle on another file system than the holding
// folder fails here and stays as it was.
bool move(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

const std::map<std::string, std::string>& legacyLanguageNames() {
    static const std::map<std::string, std::string> names = {
        {"english", "en"}, {"french", "fr"},  {"german", "de"}, {"japanese", "ja"},
        {"spanish", "es"}, {"italian", "it"}, {"dutch", "nl"},
    };
    return names;
}

std::string languageCode(const std::string& name) {
    std::string l = lowercased(name);
    auto legacy = legacyLanguageNames().find(l);
    if (legacy != legacyLanguageNames().end()) return legacy->second;
    auto start = l.find_first_not_of("-_");
    if (start == std::string::npos) return l;
    return l.substr(start, l.find_first_of("-_", start) - start);
}

std::set<std::string> keptLanguageCodes(const std::vector<std::string>& languages) {
    std::set<std::string> codes{languageCode("en")};
    for (const auto& l : languages) codes.insert(languageCode(l));
    return codes;
}

std::optional<std::string> developmentRegion(const std::string& app) {
    auto info = platform::readPropertyList(app + "/Contents/Info.plist");
    if (!info) return std::nullopt;
    const std::string* region = info->text("CFBundleDevelopmentRegion");
    return region ? std::optional<std::string>(*region) : std::nullopt;
}

std::vector<std::string> removableLanguageFolders(const std::string& resources, const std::optional<std::string>& region,
                                                  const std::set<std::string>& keep) {
    std::vector<std::string> lprojs, going;
    for (auto& name : listNames(resources))
        if (endsWith(name, ".lproj")) lprojs.push_back(name);
    for (const auto& name : lprojs) {
        std::string base = name.substr(0, name.size() - 6);
        if (base == "Base") continue;
        std::string code = languageCode(base);
        if (keep.count(code)) continue;
        if (region && languageCode(*region) == code) continue;  // the app's own language stays
        going.push_back(name);
    }
    if (going.size() >= lprojs.size()) return {};  // never leave an app without any translation
    std::sort(going.begin(), going.end());
    for (auto& name : going) name = resources + "/" + name;
    return going;
}

Services defaultServices() {
    auto signing = platform::makeCodeSigning();
    auto reader = std::make_shared<AppReader>();
    return {signing, platform::makeEnvironmentPreferredLanguages(),
            [reader](const std::string& path, bool measure) { return reader->read(path, measure); }};
}

std::vector<ScanItem> find(const ScanContext& context, const Services& services) {
    std::vector<ScanItem> items;
    auto keep = keptLanguageCodes(context.preferences.keptLanguages);
    for (const auto& path : AppCatalog(context.locations, services.read).appPaths(false)) {
        auto app = services.read(path, false);
        if (!app || app->isApple || app->isAppStore || app->isOwnedByRoot) continue;
        if (app->bundleID && context.runningBundleIDs.count(*app->bundleID)) continue;
        std::string resources = path + "/Contents/Resources";
        if (::access(resources.c_str(), W_OK) != 0) continue;
        auto identity = FileFacts::identity(resources);
        if (!identity) continue;
        auto folders = removableLanguageFolders(resources, developmentRegion(path), keep);
        std::int64_t total = 0;
        for (const auto& f : folders) total += DirectorySizer::measure(f, true).bytes;
        if (total < minimumBytes) continue;
        const auto n = folders.size();
        items.emplace_back(pathPrefix + resources, app->name,
                           std::to_string(n) + " language" + (n == 1 ? "" : "s") + " you do not use", total,
                           SafetyLevel::safe, RemovalMethod::delete_, Privilege::user, ruleID, pathPrefix + resources,
                           "Translations of " + app->name + " into languages that are not in your list of languages.",
                           identity, ItemFlags{}, std::nullopt, std::nullopt, path);
    }
    return items;
}

ItemOutcome remove(const ScanItem& item, const RemovalGate& gate, const std::string& holdingFolder,
                   const Services& services) {
    const std::string resources = item.path.substr(std::string_view(pathPrefix).size());
    const std::string app = std::filesystem::path(resources).parent_path().parent_path().string();

    auto current = FileFacts::identity(resources);
    if (!current || !item.identity || current->inode != item.identity->inode)
        return ItemOutcome::skipped("The app changed since the scan.");
    if (!services.signing->isValid(app))
        return ItemOutcome::skipped("macOS could not check this app's signature, so it was left as it is.");

    auto keep = keptLanguageCodes(services.languages->languages());
    auto folders = removableLanguageFolders(resources, developmentRegion(app), keep);
    if (folders.empty()) return ItemOutcome::removed(0);

    const std::string hold = holdingFolder + "/" + randomUUIDText();
    std::error_code error;
    if (!std::filesystem::create_directories(hold, error) || error)
        return ItemOutcome::failed("Kiv Tidewell could not make its holding folder.");

    std::vector<std::pair<std::string, std::string>> held;
    bool allMoved = true;
    for (const auto& folder : folders) {
        std::string to = hold + "/" + std::filesystem::path(folder).filename().string();
        if (!move(folder, to)) {
            allMoved = false;
            break;
        }
        held.emplace_back(folder, to);
    }

    if (allMoved && services.signing->isValid(app)) {
        // The app's own support folder is protected as a whole; this copy of the gate lets the
        // holding folder's insides go while every other protection still holds.
        RemovalGate heldGate(gate.protectedPaths().allowing(holdingFolder), gate.dryRun(), gate.trashMoves());
        std::int64_t total = 0;
        for (const auto& [from, to] : held) {
            RemovalRequest request(to, hold, RemovalMethod::delete_, FileFacts::identity(to), false, 0);
            total += heldGate.remove(request).outcome().freedBytes();
        }
        ::rmdir(hold.c_str());
        return ItemOutcome::removed(total);
    }

    bool allBack = true;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (!move(it->second, it->first)) allBack = false;
    if (!allBack) {
        Log::clean.error("Translations of {} stay in {}: they could not be put back.", item.title, priv(hold));
        return ItemOutcome::failed("Some files of " + item.title +
                                   " could not be put back. They are in the holding folder of Kiv Tidewell.");
    }
    ::rmdir(hold.c_str());
    return ItemOutcome::skipped("macOS would refuse to open " + item.title + " without these files, so they were put back.");
}

}  // namespace kiv::languagefiles
