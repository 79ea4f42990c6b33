/*
 * Builds the app's desktop entry text and keeps two per-user files in step with it: the entry
 * itself and the scheme's default in mimeapps.list. The folder and file helpers give the paths to
 * pass to keep and claimScheme. Both of those read what is on disk first, return early when
 * nothing needs changing, and otherwise hand the whole new contents to writeAtomically. The
 * entry's file name and scheme type are shared, so the default written in one file points at the
 * entry written in the other.
 */
#include "KivTidewell/DesktopEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "KivTidewell/AppIntents.h"
#include "KivTidewell/OutsideRequests.h"
#include "PlatformKit/LoginItems.h"

namespace kiv::DesktopEntry {

namespace {

// A relative or empty value counts as unset: "share" gives the fallback, "/data" is used as it
// stands.
std::string folderFromEnvironment(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : fallback;
}

std::optional<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Through a temporary file and a rename, so a reader never sees half a file.
bool writeAtomically(const std::string& path, const std::string& contents) {
    std::error_code error;
    // The error is not checked here, because a folder that could not be made shows up as a failed
    // open of the temporary file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The temporary file sits beside the target, since a rename cannot cross filesystems, and the
    // process id keeps two running copies of the app from writing to the same one.
    const std::string temporary = path + ".kiv-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << contents) || !out.flush()) return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

// The carriage return is cut from the end too, so a section header in a file with CRLF line ends
// still compares equal.
std::string trimmed(const std::string& line) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    return line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
}

}  // namespace

std::string text(const std::string& program) {
    const std::string exec = platform::desktopExecValue(program);
    std::string actions;
    // Each intent listed here needs a group of the same name below, so both loops read
    // appShortcuts.
    for (const auto& shortcut : appShortcuts) actions += std::string(shortcut.intent) + ";";
    std::string t = "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=Kiv Tidewell\n"
                    "Comment=Clean up, speed up and protect your Mac\n"
                    "Exec=" + exec + " %U\n"
                    "Terminal=false\n"
                    "Categories=Utility;\n"
                    "MimeType=" + std::string(schemeType) + ";\n"
                    "StartupNotify=true\n"
                    "Actions=" + actions + "\n";
    for (const auto& shortcut : appShortcuts)
        t += "\n[Desktop Action " + std::string(shortcut.intent) + "]\nName=" + std::string(shortcut.shortTitle) +
             "\nExec=" + exec + " --intent " + std::string(shortcut.intent) + "\n";
    return t;
}

std::string applicationsFolder(const std::string& home) {
    return folderFromEnvironment("XDG_DATA_HOME", home + "/.local/share") + "/applications";
}

std::string mimeAppsFile(const std::string& home) {
    return folderFromEnvironment("XDG_CONFIG_HOME", home + "/.config") + "/mimeapps.list";
}

bool keep(const std::string& folder, const std::string& program) {
    const std::string path = folder + "/" + fileName;
    const std::string wanted = text(program);
    // The whole text is compared, so a changed shortcut title also causes a rewrite, and a missing
    // file never matches.
    if (read(path) == wanted) return true;
    return writeAtomically(path, wanted);
}

bool claimScheme(const std::string& file) {
    std::vector<std::string> lines;
    if (auto existing = read(file)) {
        std::istringstream in(*existing);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    } else if (std::filesystem::exists(file)) {
        // A file that is there but cannot be read is left alone; going on with no lines would
        // replace its contents with this one entry.
        return false;
    }
    const std::string key = std::string(schemeType) + "=";
    // Holds the first defaults section, while the loop searches later ones of the same name too
    // before anything is inserted.
    std::optional<std::size_t> section;
    bool inDefaults = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.starts_with("[")) {
            inDefaults = line == "[Default Applications]";
            if (inDefaults && !section) section = i;
            continue;
        }
        if (!inDefaults || !line.starts_with(std::string(schemeType))) continue;
        const auto eq = line.find('=');
        // The prefix test above also lets longer types through, so the key is compared exactly;
        // spaces before the equals sign are allowed.
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != schemeType) continue;
        if (!trimmed(line.substr(eq + 1)).empty()) return true;  // the user's choice stands
        lines[i] = key + fileName + ";";
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return writeAtomically(file, out);
    }
    const std::string entry = key + fileName + ";";
    if (section) {
        // Goes directly below the header: with the header at index 0, the entry becomes index 1
        // and the rest move down.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section) + 1, entry);
    } else {
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back("[Default Applications]");
        lines.push_back(entry);
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return writeAtomically(file, out);
}

}  // namespace kiv::DesktopEntry
