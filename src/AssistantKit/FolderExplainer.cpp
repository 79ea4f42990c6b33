/*
 * Explains one path in two stages: Facts::read measures it on disk, and explain turns those facts
 * into text without walking the folder again. explain tries the built-in places and names first,
 * then the on-device model, and last the sentence for an unknown place. Each of these routes
 * includes the size sentence. The model is told only what modelPrompt takes from the facts, which
 * is names, counts and sizes and no file contents.
 */
#include "AssistantKit/FolderExplainer.h"

#include <unistd.h>

#include <algorithm>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/ScanItem.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv::FolderExplainer {

// The order of the entries does not affect the match, because known takes the longest pattern that
// fits. The count is part of the type here and in the header, so both change with the table. An
// initializer too few would leave an entry with an empty pattern, which fits every absolute path
// and would replace the unknown-place answer.
const std::array<Place, 33> places = {{
    {"~/Library/Caches", "Caches: copies apps keep to work faster. Apps make them again when needed, so they are safe to clean (Cleanup does it)."},
    {"~/Library/Logs", "Logs: notes apps write about what they did. Useful only when something goes wrong; safe to clean."},
    {"~/Library/Application Support", "App data: settings, libraries and saved work of your apps. Remove an app's folder only together with the app (Apps › Uninstaller)."},
    {"~/Library/Containers", "Sandboxed apps' data: each folder is one app's own space. It goes when that app is uninstalled."},
    {"~/Library/Group Containers", "Data apps from the same developer share. Leave it unless the apps are gone."},
    {"~/Library/Mail", "Mail's messages and mailboxes. Clean it from Mail itself; Cleanup removes only attachment copies."},
    {"~/Library/Messages", "Messages' conversations and attachments. Delete conversations in Messages to free this space."},
    {"~/Library/Developer/Xcode/DerivedData", "Xcode's build products. Xcode makes them again; safe to clean."},
    {"~/Library/Developer/Xcode/Archives", "Builds you archived in Xcode. Keep the ones you may need to symbolicate crash reports."},
    {"~/Library/Developer/Xcode/iOS DeviceSupport", "Debug data Xcode copied from your iPhones and iPads. Xcode copies it again when needed."},
    {"~/Library/Developer/CoreSimulator", "iPhone and iPad simulators and their data. Remove unused ones in Xcode › Devices and Simulators."},
    {"~/Library/Application Support/MobileSync/Backup", "iPhone and iPad backups made on this Mac. Remove old ones from Finder (the device's page) or Cleanup."},
    {"~/Library/Mobile Documents", "iCloud Drive and apps' iCloud folders. Cloud › Free up space removes local copies and keeps the files in iCloud."},
    {"~/Library/CloudStorage", "Folders of cloud apps (Google Drive, OneDrive, Dropbox). The Cloud area shows what takes space here."},
    {"~/Library/Containers/com.docker.docker", "Docker's virtual machine and images. Free space in Docker Desktop (Troubleshoot › Clean / Purge data)."},
    {"~/Downloads", "Your Downloads folder. Installers and archives you already opened can usually go; Files › Downloads lists them."},
    {"~/Desktop", "Your desktop: files you put there yourself."},
    {"~/Documents", "Your documents. Only you know what to keep; Files finds large, old and duplicate ones."},
    {"~/Pictures/Photos Library.photoslibrary", "The Photos library: every photo and video in Photos. Clean it from Photos (Files › Photos finds similar ones)."},
    {"~/Movies", "Your videos and video projects."},
    {"~/Music", "Your music library and GarageBand or Logic projects."},
    {"~/.Trash", "The Trash. Emptying it frees this space for good."},
    {"~/.npm", "npm's download cache for JavaScript packages. Safe to clean; packages download again."},
    {"~/.cache", "Caches of command-line tools. Usually safe to clean."},
    {"~/.ollama", "Ollama's AI models. Each model is large; remove unused ones with “ollama rm” or Cleanup › Local AI models."},
    {"~/.cargo", "Rust's tools and the source of packages it downloaded."},
    {"~/.gradle", "Gradle's build cache and downloads for Java and Android projects."},
    {"/Applications", "Apps for everyone on this Mac."},
    {"/Library/Caches", "Caches of the whole system and of apps for all users. Safe ones are cleaned by Cleanup."},
    {"/opt/homebrew", "Homebrew and the tools it installed. “brew cleanup” removes old versions."},
    {"/private/var/vm", "macOS's memory swap and sleep image. macOS manages them; never remove by hand."},
    {"/private/var/folders", "Temporary and cache files of macOS and apps for each user. macOS cleans them by itself."},
    {"/System", "macOS itself, on a read-only disk. It cannot be changed."},
}};

namespace {

// 365 days of 86,400 seconds; leap days are not counted.
constexpr double oneYearSeconds = 31536000;

// Cuts out each occurrence and searches on from the place of the cut, so "Notes.app" becomes
// "Notes". The piece must not be empty: an empty one is found at every position and the loop would
// not end.
std::string removingEvery(std::string text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
    return text;
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += separator;
        out += Unicode::displayText(n);
    }
    return out;
}

}  // namespace

// Gathers everything the later steps need in one go: kind, size, file count, newest change and,
// for a folder, a sample of its names. A step that fails leaves its field at zero or empty and the
// rest still runs.
Facts Facts::read(const std::string& path) {
    Facts facts;
    facts.path = path;
    facts.isFolder = FileFacts::isDirectory(path);
    const SizeMeasurement m = DirectorySizer::measure(path, true, nullptr);
    facts.bytes = m.bytes;
    facts.files = m.files;
    // A newest time below 1 means the walk found no usable one; the item's own modification date
    // then stands in, and that may be missing too.
    if (m.newestModification >= 1)
        facts.newest = dateFromSeconds(static_cast<double>(m.newestModification));
    else
        facts.newest = FileFacts::modificationDate(path);
    if (facts.isFolder) {
        std::vector<std::string> names;
        const int fd = openDirectory(path);
        if (fd >= 0) {
            // A listing that breaks off is dropped whole, so part of a folder is not presented as
            // its first names.
            if (readNames(fd, names) != 0) names.clear();
            ::close(fd);
        }
        // Hidden names go before the cut, so they take none of the twelve places. Sorting also
        // comes first, which makes the choice independent of the order in which the directory
        // hands out its names.
        std::erase_if(names, [](const std::string& n) { return n.starts_with('.'); });
        std::sort(names.begin(), names.end());
        if (names.size() > topItemCount) names.resize(topItemCount);
        facts.topItems = std::move(names);
    }
    return facts;
}

std::optional<std::string> owningApp(const std::string& bundleID, const AssistantServices& services) {
    // With no lookup there is no owner to name, and known falls back to the place's plain text.
    if (!services.apps) return std::nullopt;
    auto paths = services.apps->applicationPaths(bundleID);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

// Finds the most specific place that holds the path, then tries to name the app that owns the
// item. Only when no place fits does it judge by the last name alone. The home folder is expected
// without a trailing slash, because a pattern's "~" is replaced by it and the rest of the pattern
// begins with one.
std::optional<std::string> known(const std::string& path, const std::string& home, const AssistantServices& services) {
    const Place* best = nullptr;
    std::string bestPattern;
    for (const auto& place : places) {
        std::string pattern = place.pattern.starts_with('~') ? home + std::string(place.pattern.substr(1))
                                                             : std::string(place.pattern);
        // The slash after the pattern keeps look-alike siblings out: "/Applications/Tool" lies in
        // "/Applications", but "/ApplicationsOld" does not, although it starts with the same
        // letters. The size check comes first so that the index stays inside the path.
        const bool matches = path == pattern || (path.size() > pattern.size() && path.starts_with(pattern) &&
                                                 path[pattern.size()] == '/');
        // The longest match wins: a path in "~/Library/Application Support/MobileSync/Backup" also
        // fits "~/Library/Application Support", yet gets the text about backups.
        if (matches && (!best || pattern.size() > bestPattern.size())) {
            best = &place;
            bestPattern = std::move(pattern);
        }
    }
    if (best) {
        const std::string text(best->text);
        // The place itself belongs to no single app, so only items below it are looked up.
        if (path == bestPattern) return text;
        const std::string name = lastPathComponent(path);
        // Folders in places such as Containers are often named by bundle identifier, like
        // "com.example.notes". A name without a dot is not looked up at all, and a dotted name
        // that belongs to no app falls through to the plain text.
        if (name.find('.') != std::string::npos)
            if (auto app = owningApp(name, services)) {
                // Without display names the app's file name is used; removing ".app" gives the
                // same kind of name either way.
                const std::string shown = services.displayNames ? services.displayNames->displayName(*app)
                                                                : lastPathComponent(*app);
                return "This belongs to " + Unicode::displayText(removingEvery(shown, ".app")) + ". " + text;
            }
        return text;
    }
    const std::string name = lastPathComponent(path);
    // These names are reached only outside the table's places: a node_modules folder under
    // "~/Documents" has already been answered with the text for Documents.
    if (name == "node_modules")
        return "Packages a JavaScript project installed. “npm install” puts them back; safe to remove in projects "
               "you are not working on.";
    if (name == ".git") return "A Git repository's history. Removing it loses the project's history: keep it.";
    if (name.ends_with(".app")) return "An app. Remove it with Apps › Uninstaller to take its files along.";
    return std::nullopt;
}

// Builds one sentence from up to three parts. The file count appears for folders only, as in "in 1
// file" or "in 3 files", and the date is left out when either the date or the formatter is
// missing.
std::string sizeSentence(const Facts& facts, const AssistantServices& services) {
    std::string s = "It takes " + Bytes::string(facts.bytes);
    if (facts.isFolder) s += " in " + std::to_string(facts.files) + " file" + (facts.files == 1 ? "" : "s");
    if (facts.newest && services.dates) s += ", last changed " + services.dates->abbreviatedDate(*facts.newest);
    return s + ".";
}

// Writes one labelled line for each fact and leaves out those that do not apply: a file has no
// count, and a folder without visible names has no item line. Path and names go through
// displayText, as they do in the answers.
std::string modelPrompt(const Facts& facts) {
    std::string p = "Path: " + Unicode::displayText(facts.path);
    p += std::string("\nKind: ") + (facts.isFolder ? "folder" : "file");
    p += "\nSize: " + Bytes::string(facts.bytes);
    if (facts.isFolder) p += "\nFiles: " + std::to_string(facts.files);
    if (!facts.topItems.empty()) p += "\nSome items inside: " + joined(facts.topItems, ", ");
    return p;
}

std::optional<std::string> modelExplanation(const Facts& facts, const AssistantServices& services) {
    // The null check must come first. None sends explain on to the unknown-place sentence.
    if (!services.languageModel ||
        services.languageModel->availability() != platform::LanguageModelAvailability::available)
        return std::nullopt;
    try {
        // A session of its own for this one question, so explanations never share a conversation.
        auto session = services.languageModel->makeSession(modelInstructions, {});
        const std::string answer = session->respond(modelPrompt(facts));
        // This is a view rather than a string, so the text is copied into a string of its own
        // before answer goes out of scope.
        const std::string_view trimmed = Unicode::trimmedWhitespace(answer);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    } catch (const std::exception& e) {
        Log::app.notice("On-device explanation failed: {}", e.what());
        return std::nullopt;
    }
}

std::string unknownPlace(const Facts& facts, const AssistantServices& services) {
    std::string s = "“" + Unicode::displayText(lastPathComponent(facts.path)) + "” is not a place this app knows. " +
                    sizeSentence(facts, services);
    // The subtraction gives seconds, and the time comes from the services' clock, so a fixed clock
    // gives a repeatable answer. Exactly one year is not yet enough, and without a date the
    // sentence is left out.
    if (facts.newest && (services.clock() - *facts.newest).count() > oneYearSeconds)
        s += " Nothing in it changed for over a year, so nothing uses it often.";
    return s + " If an app made it, removing that app with Apps › Uninstaller removes it along with the app's other "
               "files.";
}

// The built-in text goes first because it is fixed and needs no model. unknownPlace adds the size
// sentence itself, so it is returned as it is.
std::string explain(const Facts& facts, const std::string& home, const AssistantServices& services) {
    if (auto text = known(facts.path, home, services)) return *text + " " + sizeSentence(facts, services);
    // The same version limit as in Brains.cpp; an older system goes straight to the last answer
    // without the model being touched.
    if (services.systemVersion.major >= 26)
        if (auto text = modelExplanation(facts, services)) return *text + " " + sizeSentence(facts, services);
    return unknownPlace(facts, services);
}

}  // namespace kiv::FolderExplainer
