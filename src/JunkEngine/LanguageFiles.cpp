/*
 * Finds translation folders in app bundles that the user's languages do not need, and takes them
 * out without breaking the app's signature. The scan goes through the installed apps and offers
 * one item per app, with a prefixed path and the identity of its Resources folder. The removal
 * opens that folder again, compares the identity and works out the names anew. It then moves the
 * folders into a fresh holding folder, checks the signature, and either deletes them there or
 * moves them back. Both sides share removableNames, so they follow one rule about what may go.
 */
#include "JunkEngine/LanguageFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "AppCatalogKit/AppReader.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/UUIDText.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/Descriptors.h"
#include "PlatformKit/PropertyList.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv::languagefiles {

namespace {

std::string lowercased(std::string s) {
    // Only ASCII letters change, whatever the locale, so the bytes of other UTF-8 characters stay
    // as they are.
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool endsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> listNames(const std::string& folder) {
    platform::UniqueFD fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened gives no names, which callers treat as nothing to remove.
    return fd.valid() ? SafeFileSystem::names(fd.get()) : std::vector<std::string>{};
}

// A move between two open folders that never replaces and never copies: a bundle on another file
// system than the holding folder fails here and stays as it was.
bool move(int fromFolder, const std::string& name, int toFolder) {
    // The name is the same on both sides, so a list of moved names is all it takes to undo the
    // moves.
    return ::renameat2(fromFolder, name.c_str(), toFolder, name.c_str(), RENAME_NOREPLACE) == 0;
}

// O_NOFOLLOW refuses a link only in the last part of a path. That is why openResources goes down
// one folder at a time instead of opening the whole path at once.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The app's Resources folder, opened so that neither the bundle, its Contents nor its Resources
// may be a link: another app's translations reached through one would go in this app's name,
// checked against this app's signature.
platform::UniqueFD openResources(const std::string& app) {
    platform::UniqueFD bundle(::open(app.c_str(), folderFlags));
    if (!bundle.valid()) return {};
    platform::UniqueFD contents(::openat(bundle.get(), "Contents", folderFlags));
    if (!contents.valid()) return {};
    return platform::UniqueFD(::openat(contents.get(), "Resources", folderFlags));
}

// The names of the translation folders that may go, sorted; none when going would leave the app
// without any translation.
std::vector<std::string> removableNames(const std::vector<std::string>& names, const std::optional<std::string>& region,
                                        const std::set<std::string>& keep) {
    // With Base, en, fr and German folders and only "en" kept, `lprojs` has four names and `going`
    // two: fr.lproj and German.lproj. With just fr and de, both could go, two is not less than
    // two, and the result is empty.
    std::vector<std::string> lprojs, going;
    for (auto& name : names)
        if (endsWith(name, ".lproj")) lprojs.push_back(name);
    for (const auto& name : lprojs) {
        // Six is the length of ".lproj".
        std::string base = name.substr(0, name.size() - 6);
        // Base is never offered, yet it counts in `lprojs`, so an app with Base and one unwanted
        // language can still lose that language.
        if (base == "Base") continue;
        std::string code = languageCode(base);
        if (keep.count(code)) continue;
        if (region && languageCode(*region) == code) continue;  // the app's own language stays
        going.push_back(name);
    }
    if (going.size() >= lprojs.size()) return {};  // never leave an app without any translation
    std::sort(going.begin(), going.end());
    return going;
}

// Sizes are taken by path, not through the open descriptor, so `resources` must name the same
// folder the names were listed from.
std::int64_t measured(const std::string& resources, const std::vector<std::string>& names) {
    std::int64_t total = 0;
    for (const auto& name : names) total += DirectorySizer::measure(resources + "/" + name, true).bytes;
    return total;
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
    // The table of old names is asked first, then the part before the first separator is taken:
    // "pt-BR" becomes "pt-br" and gives "pt". Leading separators are skipped, so "_en_GB" gives
    // "en". A name made of separators alone comes back as it is, in lower case.
    std::string l = lowercased(name);
    auto legacy = legacyLanguageNames().find(l);
    if (legacy != legacyLanguageNames().end()) return legacy->second;
    auto start = l.find_first_not_of("-_");
    if (start == std::string::npos) return l;
    return l.substr(start, l.find_first_of("-_", start) - start);
}

std::set<std::string> keptLanguageCodes(const std::vector<std::string>& languages) {
    // English is put in first, so even an empty list of languages keeps it.
    std::set<std::string> codes{languageCode("en")};
    for (const auto& l : languages) codes.insert(languageCode(l));
    return codes;
}

std::optional<std::string> developmentRegion(const std::string& app) {
    auto info = platform::readPropertyList(app + "/Contents/Info.plist");
    // No value means that the Info.plist could not be read or that the key is not text; the region
    // then protects no folder.
    if (!info) return std::nullopt;
    const std::string* region = info->text("CFBundleDevelopmentRegion");
    return region ? std::optional<std::string>(*region) : std::nullopt;
}

std::vector<std::string> removableLanguageFolders(const std::string& resources, const std::optional<std::string>& region,
                                                  const std::set<std::string>& keep) {
    std::vector<std::string> going = removableNames(listNames(resources), region, keep);
    // All names get the same prefix, so the sorted order holds for the full paths too.
    for (auto& name : going) name = resources + "/" + name;
    return going;
}

Services defaultServices() {
    auto signing = platform::makeCodeSigning();
    // The lambda shares ownership of the reader, which therefore lives as long as any copy of the
    // services.
    auto reader = std::make_shared<AppReader>();
    return {signing, platform::makeEnvironmentPreferredLanguages(),
            [reader](const std::string& path, bool measure) { return reader->read(path, measure); }};
}

std::vector<ScanItem> find(const ScanContext& context, const Services& services) {
    std::vector<ScanItem> items;
    auto keep = keptLanguageCodes(context.preferences.keptLanguages);
    // The checks that need little come first. Measuring and the signature check, which have to go
    // through the bundle, are left for apps that passed the rest.
    for (const auto& path : AppCatalog(context.locations, services.read).appPaths(false)) {
        auto app = services.read(path, false);
        if (!app || app->isApple || app->isAppStore || app->isOwnedByRoot) continue;
        // A running app may still load its translations, so it is skipped. An app without a bundle
        // identifier cannot be matched to the running ones and goes on.
        if (app->bundleID && context.runningBundleIDs.count(*app->bundleID)) continue;
        std::string resources = path + "/Contents/Resources";
        platform::UniqueFD folder = openResources(path);
        struct stat st {};
        if (!folder.valid() || ::fstat(folder.get(), &st) != 0) continue;
        // The path under /proc/self/fd leads to the folder already opened, so the write check is
        // about that folder and not about whatever the path names by now.
        if (::access(("/proc/self/fd/" + std::to_string(folder.get())).c_str(), W_OK) != 0) continue;
        const FileIdentity identity = FileFacts::identity(st);
        auto names = removableNames(SafeFileSystem::names(folder.get()), developmentRegion(path), keep);
        std::int64_t total = measured(resources, names);
        // This also drops apps with nothing to remove, as an empty list of names measures 0.
        if (total < minimumBytes) continue;
        // The clean can take nothing from a bundle whose signature cannot be checked.
        if (!services.signing->isValid(path)) continue;
        const auto n = names.size();
        // The prefix marks the path as one for this module's own removal, which cuts it off again.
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
    // Two steps up from Resources is the bundle: "/Applications/Some.app/Contents/Resources" gives
    // "/Applications/Some.app".
    const std::string app = std::filesystem::path(resources).parent_path().parent_path().string();

    // Everything below goes through this descriptor: a link put in place of Resources or Contents
    // since the scan is refused here, never followed into another bundle.
    platform::UniqueFD folder = openResources(app);
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !item.identity ||
        static_cast<std::uint64_t>(st.st_ino) != item.identity->inode)
        return ItemOutcome::skipped("The app changed since the scan.");
    // Checked before anything moves. If the signature were already bad here, the later check could
    // not tell whether the missing folders broke it.
    if (!services.signing->isValid(app))
        return ItemOutcome::skipped("macOS could not check this app's signature, so it was left as it is.");

    auto keep = keptLanguageCodes(services.languages->languages());
    // The names come from what the folder holds now, not from the scan, so folders added or gone
    // since then are taken into account.
    auto names = removableNames(SafeFileSystem::names(folder.get()), developmentRegion(app), keep);
    if (names.empty()) return ItemOutcome::removed(0);
    // A dry run tells what would go and moves nothing.
    if (gate.dryRun()) return ItemOutcome::removed(measured(resources, names));

    const std::string hold = holdingFolder + "/" + randomUUIDText();
    std::error_code error;
    // create_directories returns false when the folder was already there, and that counts as a
    // failure too. The holding folder is therefore new and empty, and no name can collide in it.
    if (!std::filesystem::create_directories(hold, error) || error)
        return ItemOutcome::failed("Kiv Tidewell could not make its holding folder.");
    platform::UniqueFD holdFolder(::open(hold.c_str(), folderFlags));
    if (!holdFolder.valid()) return ItemOutcome::failed("Kiv Tidewell could not make its holding folder.");

    // Only names that really moved are listed, so the way back touches nothing else.
    std::vector<std::string> held;
    bool allMoved = true;
    for (const auto& name : names) {
        if (!move(folder.get(), name, holdFolder.get())) {
            allMoved = false;
            break;
        }
        held.push_back(name);
    }

    // This second check sees the bundle without its translations and decides between deleting and
    // putting back. If a move failed, it is not made and everything goes back.
    if (allMoved && services.signing->isValid(app)) {
        // The app's own support folder is protected as a whole; this copy of the gate lets the
        // holding folder's insides go while every other protection still holds.
        RemovalGate heldGate(gate.protectedPaths().allowing(holdingFolder), gate.dryRun(), gate.trashMoves());
        std::int64_t total = 0;
        // Each folder is still removed through the gate, with its identity read at its new place.
        // The total is what those removals report as freed.
        for (const auto& name : held) {
            const std::string to = hold + "/" + name;
            RemovalRequest request(to, hold, RemovalMethod::delete_, FileFacts::identity(to), false, 0);
            total += heldGate.remove(request).outcome().freedBytes();
        }
        ::rmdir(hold.c_str());
        return ItemOutcome::removed(total);
    }

    // One failure does not end the loop: as many folders as possible return to the app. The move
    // never replaces, so a name that has reappeared in the bundle counts as a failure.
    bool allBack = true;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (!move(holdFolder.get(), *it, folder.get())) allBack = false;
    // The holding folder is kept in this case, since it has the only copy of those translations.
    if (!allBack) {
        Log::clean.error("Translations of {} stay in {}: they could not be put back.", item.title, priv(hold));
        return ItemOutcome::failed("Some files of " + item.title +
                                   " could not be put back. They are in the holding folder of Kiv Tidewell.");
    }
    ::rmdir(hold.c_str());
    return ItemOutcome::skipped("macOS would refuse to open " + item.title + " without these files, so they were put back.");
}

}  // namespace kiv::languagefiles
