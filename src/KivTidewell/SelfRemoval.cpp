/*
 * Carries out the uninstall. run() asks first, then works through its steps in a fixed order:
 * pending writes land before folders are removed, settings are erased and flushed before their
 * file is unlinked, and the bundle and the quit come last. A step that fails is logged and the
 * later ones still run, so the result tells only whether the user agreed. Files are reached
 * through opened folder descriptors and names relative to them, with small helpers for splitting,
 * reading and replacing.
 */
#include "KivTidewell/SelfRemoval.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "CleanerCore/Log.h"
#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/WriteBehind.h"
#include "SafetyKit/SafeFileSystem.h"

extern char** environ;

namespace kiv {

namespace {

namespace sfs = SafeFileSystem;

// Gives nothing when the path does not exist or cannot be resolved. With /home linked to
// /data/home, "/home/user" becomes "/data/home/user", so later opens below it meet no link from
// above.
std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

std::string openErrorText(const sfs::OpenError& e) {
    switch (e.kind) {
    case sfs::OpenError::Kind::linkInPath: return "a symbolic link lies on the way";
    case sfs::OpenError::Kind::crossesMount: return "the path goes into another file system";
    case sfs::OpenError::Kind::missing: return "missing";
    case sfs::OpenError::Kind::failed: break;
    }
    return sfs::errorText(e.error);
}

// "Library/Caches/x" gives {"Library/Caches", "x"}. Without a slash the parent is empty, which
// join() turns back into the folder itself.
std::pair<std::string, std::string> splitLast(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(path)};
    return {std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

std::string join(const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
}

// An empty file gives an empty text; a failed open or read gives nothing. A link under this name
// fails to open because of O_NOFOLLOW.
std::optional<std::string> readAt(int dir, const std::string& name) {
    sfs::UniqueFD fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Replaces the file by a new one beside it, so a reader never sees half of it.
bool writeAt(int dir, const std::string& name, const std::string& text) {
    // The temporary file lies in the same folder because a rename cannot cross file systems.
    // O_TRUNC clears one left by an interrupted run.
    const std::string temporary = "." + name + ".kiv-new";
    sfs::UniqueFD fd(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    std::size_t done = 0;
    // A write may take fewer bytes than offered, so each round goes on from what is done.
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::unlinkat(dir, temporary.c_str(), 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    struct stat old {};
    // The old permissions are copied before the rename, so the file never shows under its name
    // with other ones. The mask drops the file type: 0100644 becomes 0644. With no old file the
    // mode stays 0600.
    if (::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) ::fchmod(fd.get(), old.st_mode & 07777);
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return false;
    }
    return true;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // Relative values are invalid by the base-directory rules and are ignored.
    return value && value[0] == '/' ? std::string(value) : fallback;
}

// The desktop entry and the scheme's line, which this platform adds beside the app's own files.
void removeDesktopFiles(const SelfRemoval::Parts& parts) {
    // A folder that does not resolve is skipped without a log line, as there is nothing in it to
    // remove.
    if (auto folder = realPath(parts.applicationsFolder)) {
        auto opened = sfs::openFolder(*folder);
        const std::string name(SelfRemoval::desktopEntry);
        if (opened.ok() && sfs::statAt(opened.fd.get(), name)) {
            sfs::RemovalTally tally;
            sfs::removeTree(opened.fd.get(), name, tally);
            if (tally.failed > 0) Log::app.error("Could not remove {}", join(*folder, name));
        }
    }
    if (auto folder = realPath(parts.configFolder)) {
        auto opened = sfs::openFolder(*folder);
        // These returns leave the whole function, so a step added after this block would be
        // skipped with them.
        if (!opened.ok()) return;
        auto text = readAt(opened.fd.get(), "mimeapps.list");
        if (!text) return;
        const std::string changed = SelfRemoval::withoutSchemeHandler(*text);
        // The file is rewritten only when the text differs; otherwise it is not touched at all.
        if (changed != *text && !writeAt(opened.fd.get(), "mimeapps.list", changed))
            Log::app.error("Could not remove {}", join(*folder, "mimeapps.list") + " [" + std::string(SelfRemoval::schemeHandlerKey) + "]");
    }
}

}  // namespace

platform::Alert SelfRemoval::question() {
    return {"Uninstall Kiv Tidewell?",
            "This moves the app to the Trash and removes its settings, history and other files. It stops opening at "
            "login. Nothing else on your Mac is changed.",
            {"Uninstall", "Cancel"},
            0};
}

// realHome must already be resolved. The last name is removed relative to its opened parent, not
// by the full path.
std::optional<std::string> SelfRemoval::removeBelowHome(const std::string& realHome, std::string_view relative) {
    const auto [parent, name] = splitLast(relative);
    auto opened = sfs::openFolderBelow(realHome, join(realHome, parent));
    if (!opened.ok()) {
        // A missing parent means the path itself is missing, which counts as done.
        if (opened.error->kind == sfs::OpenError::Kind::missing) return std::nullopt;
        return openErrorText(*opened.error);
    }
    if (!sfs::statAt(opened.fd.get(), name)) return std::nullopt;
    sfs::RemovalTally tally;
    sfs::removeTree(opened.fd.get(), name, tally);
    if (tally.failed == 0) return std::nullopt;
    return tally.firstError == sfs::tooDeep ? std::string("too deep") : sfs::errorText(tally.firstError);
}

// With "other.desktop;com.kiv.tidewell.mac.desktop;" as the value, the line keeps
// "other.desktop;". If the app's entry was the only one, the whole line goes. Sections are not
// told apart, so the key is matched under every heading.
std::string SelfRemoval::withoutSchemeHandler(const std::string& mimeapps) {
    std::istringstream in(mimeapps);
    std::string out, line;
    bool changed = false;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        auto trim = [](std::string s) {
            const auto a = s.find_first_not_of(" \t");
            const auto b = s.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        if (equals != std::string::npos && trim(line.substr(0, equals)) == schemeHandlerKey) {
            std::vector<std::string> kept;
            bool named = false;
            std::istringstream entries(trim(line.substr(equals + 1)));
            for (std::string entry; std::getline(entries, entry, ';');) {
                if (entry == desktopEntry) named = true;
                else if (!entry.empty()) kept.push_back(entry);
            }
            // A line that does not name the entry is copied as it was, blanks included; only a
            // changed line is rebuilt.
            if (named) {
                changed = true;
                if (kept.empty()) continue;
                line = std::string(schemeHandlerKey) + "=";
                for (const auto& k : kept) line += k + ";";
            }
        }
        out += line + "\n";
    }
    // getline hides whether the last line ended in a newline, and out always ends in one, so an
    // unchanged text is returned from the original.
    if (!changed) return mimeapps;
    // A text without a last newline keeps it that way.
    if (!mimeapps.empty() && mimeapps.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

// The size test refuses a bare ".app". lstat does not follow a link, so a link to the bundle is
// refused too.
bool SelfRemoval::isOwnBundle(const std::string& path) {
    if (path.size() <= 4 || path.compare(path.size() - 4, 4, ".app") != 0) return false;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return false;
    auto info = platform::readBundleInfo(path);
    return info && info->identifier == bundleID;
}

// Parts left empty skip their step, except confirm: without it the answer counts as no.
bool SelfRemoval::run(const Parts& parts) {
    if (!parts.confirm || !parts.confirm(question())) return false;

    if (parts.opensAtLogin && parts.setOpenAtLogin && parts.opensAtLogin()) parts.setOpenAtLogin(false);

    // Files still waiting to be written land before they are removed, not after.
    if (parts.awaitWriters) parts.awaitWriters();
    platform::WriteBehind::flushAll();
    const auto realHome = realPath(parts.home);
    // Without a real home every path is logged and none is touched.
    for (auto relative : ownPaths) {
        const std::string shown = join(parts.home, std::string(relative));
        if (!realHome) {
            Log::app.error("Could not remove {}", shown);
            continue;
        }
        // The returned text means failure, so a value here is the bad case.
        if (removeBelowHome(*realHome, relative)) Log::app.error("Could not remove {}", shown);
    }
    removeDesktopFiles(parts);

    if (parts.settings) parts.settings->eraseAll();
    // Removes the keys the domain still reports after the store has erased its own.
    if (parts.defaults)
        for (const auto& [key, value] : parts.defaults->dictionaryRepresentation()) parts.defaults->remove(key);
    platform::WriteBehind::flushAll();  // the erased domain is written before its file goes

    const auto [prefsFolder, prefsName] = splitLast(preferencesFile);
    const std::string home = realHome.value_or(parts.home);
    if (realHome) {
        auto opened = sfs::openFolderBelow(*realHome, join(*realHome, prefsFolder));
        // Only a file or a link goes; a missing one is no failure.
        if (opened.ok()) ::unlinkat(opened.fd.get(), prefsName.c_str(), 0);
    }

    // Built even without a real home, from the home path as given. processID tells the clean-up
    // which process has to end first.
    const auto command = SettingsStore::removalAfterQuit(std::string(bundleID), join(home, std::string(preferencesFile)),
                                                         parts.processID);
    if (parts.startDetached)
        if (auto error = parts.startDetached(command)) Log::app.error("Could not start the settings clean-up: {}", *error);

    // The check reads the bundle's Info.plist, so it has to come before the move.
    if (!isOwnBundle(parts.bundlePath)) {
        Log::app.error("Could not move the app to the Trash: {}", parts.bundlePath + " is not the app's bundle");
    } else if (parts.trash) {
        const auto moved = parts.trash->movePath(parts.bundlePath);
        if (!moved.ok()) Log::app.error("Could not move the app to the Trash: {}", sfs::errorText(moved.error));
    }
    if (parts.main && parts.quit) parts.main->post(parts.quit);
    return true;
}

std::optional<std::string> startDetachedProcess(const SettingsStore::Command& command) {
    std::vector<std::string> strings;
    strings.push_back(command.executable);
    strings.insert(strings.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once strings is complete, since a growing vector would move its
    // strings and leave them dangling.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so the executable must be a path; this value serves what
    // the child starts itself. The environment needs a writable string that lives until the spawn.
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the end of the app's session or process group does not take it along.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard streams go to /dev/null, so the child does not hold the app's terminal or pipes
    // open.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The error number is the return value, not errno, so the clean-up calls before the check
    // cannot overwrite it.
    const int error = ::posix_spawn(&child, command.executable.c_str(), &actions, &attributes, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::string(std::strerror(error));
    return std::nullopt;
}

// With the variable unset and home "/home/user" this is "/home/user/.local/share/applications".
std::string xdgApplicationsFolder(const std::string& home) {
    return envOr("XDG_DATA_HOME", home + "/.local/share") + "/applications";
}

std::string xdgConfigFolder(const std::string& home) { return envOr("XDG_CONFIG_HOME", home + "/.config"); }

}  // namespace kiv
