// The login and background items: listed with launchd's own disabled labels, changed in the app
// with launchctl and the removal gate when they are the user's own agents, and through the root
// tool, one request per change, when they run for all users.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AppCatalogKit/AppCatalog.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/FileFacts.h"
#include "PerformanceEngine/PerformanceEngine.h"
#include "PlatformKit/NameOrder.h"
#include "PrivilegedProtocol/PrivilegedError.h"

extern char** environ;

namespace kiv {

namespace {

// The result is a view into the given text, so it must not outlive it. Text of nothing but white
// space gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// User 501 gives "gui/501", launchd's domain for that user's graphical login session.
std::string domainOf(std::uint32_t userID) { return "gui/" + std::to_string(userID); }

// What Foundation says when a tool cannot be started because it is not there.
std::string startErrorText(int error, std::string_view tool) {
    if (error == ENOENT) {
        // Keeps what follows the last slash. Without a slash, rfind gives npos, and adding 1 wraps
        // to 0, so the whole name is kept.
        std::string name(tool.substr(tool.rfind('/') + 1));
        return "The file \u201c" + name + "\u201d couldn\u2019t be opened because there is no such file.";
    }
    return std::strerror(error);
}

// A launch change that worked changes nothing on disk that the user gets back.
ItemOutcome changed() { return ItemOutcome::removed(0); }

}  // namespace

Shell::Output PerformanceEngine::launchctl(const std::vector<std::string>& arguments) {
    return runTool(std::string(launchctlPath), arguments);
}

// Runs a tool to its end and returns its exit status with standard output and standard error mixed
// in one text. It blocks the calling thread until then. If the pipe or the start fails, the status
// is -1 and the text is the system's reason.
Shell::Output PerformanceEngine::runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    int pipeFDs[2];
    // Close-on-exec keeps the write end out of processes that other threads start meanwhile; a
    // copy held there would keep the read loop from seeing the end.
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) return Shell::Output(-1, std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made on 1 and 2 do not inherit close-on-exec, so they survive into the tool, and
    // the last action closes everything from 3 up.
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The pointers borrow from tool and arguments, which outlive the spawn; the list must end with
    // a null pointer.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // launchd's sessions are found through the app's own environment, so it is passed on whole.
    int rc = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end must be closed before reading, or the pipe would never report its
    // end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFDs[1]);
    if (rc != 0) {
        ::close(pipeFDs[0]);
        return Shell::Output(-1, startErrorText(rc, tool));
    }
    std::string bytes;
    char buffer[16384];
    // The output is drained before waiting for the exit: a tool that fills the pipe blocks until
    // someone reads, so waiting first could hang both sides. A read interrupted by a signal is
    // tried again.
    for (;;) {
        ssize_t got = ::read(pipeFDs[0], buffer, sizeof buffer);
        if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    ::close(pipeFDs[0]);
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives 3, and an end by signal 9 gives 9, so a killed tool does not count
    // as a success.
    std::int32_t status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : -1;
    // Text that is not valid UTF-8 is dropped whole, while the status is kept.
    return Shell::Output(status, Unicode::isValidUTF8(bytes) ? std::string(trimmed(bytes)) : std::string());
}

std::set<std::string> PerformanceEngine::disabledLabels(std::uint32_t userID) const {
    return LaunchItemsCatalog::parseDisabled(launchctl_({"print-disabled", domainOf(userID)}).text);
}

std::set<std::string> PerformanceEngine::disabledSystemLabels() const {
    return LaunchItemsCatalog::parseDisabled(launchctl_({"print-disabled", "system"}).text);
}

std::vector<LaunchItem> PerformanceEngine::launchItems(const ScanContext& context) const {
    const Locations& locations = context.locations;
    auto apps = AppCatalog(locations).installedApps(false, false);
    auto user = disabledLabels(locations.userID());
    auto system = disabledSystemLabels();
    auto items = LaunchItemsCatalog::load(locations, apps, user, system);
    const platform::NameOrder order;
    // Items are ordered by their owner's name, or by label when they have none. The sort is
    // stable, so items of one owner stay in the order the catalog loaded them.
    auto name = [](const LaunchItem& item) -> const std::string& { return item.ownerName ? *item.ownerName : item.label; };
    std::stable_sort(items.begin(), items.end(),
                     [&](const LaunchItem& a, const LaunchItem& b) { return order(name(a), name(b)); });
    return items;
}

// Sorts a change to the right path. The label test comes before the scope, so a com.apple. item is
// skipped wherever it lives; items inside apps are skipped too, the user's own go to
// changeUserItem(), and the rest need the root tool.
ItemOutcome PerformanceEngine::change(const LaunchItem& item, LaunchItemAction action, const ScanContext& context) const {
    if (item.label.starts_with("com.apple.")) return ItemOutcome::skipped("It belongs to macOS.");
    const std::uint32_t userID = context.locations.userID();
    switch (item.scope) {
    case LaunchItem::Scope::insideApp:
        return ItemOutcome::skipped("Change it in System Settings \u2192 General \u2192 Login Items.");
    case LaunchItem::Scope::user:
        // The folder is made canonical because changeUserItem() compares it with the plist's
        // folder as plain text.
        return changeUserItem(item, Paths::canonical(context.locations.home("Library/LaunchAgents")), userID, action);
    case LaunchItem::Scope::allUsers:
    case LaunchItem::Scope::system: break;
    }
    return changeForAllUsers(item, action, userID);
}

ItemOutcome PerformanceEngine::changeForAllUsers(const LaunchItem& item, LaunchItemAction action,
                                                 std::uint32_t userID) const {
    if (!privileged_) return ItemOutcome::skipped("Administrator rights are needed.");
    // The request holds a single operation, so the first result below is its answer.
    PrivilegedRequest request(userID, {PrivilegedOperation::LaunchItem{item.label, item.plistPath, action}});
    PrivilegedResponse response;
    try {
        response = privileged_->run(request, std::string(launchItemPrompt));
    } catch (const PrivilegedError& error) {
        // Dismissing the password prompt is the user's choice and counts as skipped, not as a
        // failure.
        if (error.kind() == PrivilegedError::Case::cancelled) return ItemOutcome::skipped("Cancelled.");
        return ItemOutcome::failed(error.errorDescription());
    } catch (const std::exception& error) {
        return ItemOutcome::failed(error.what());
    }
    if (response.results.empty()) return ItemOutcome::failed("No answer from the administrator tool.");
    const PrivilegedResult& first = response.results.front();
    if (first.ok) return changed();
    return ItemOutcome::failed(first.message.empty() ? "It did not change." : first.message);
}

ItemOutcome PerformanceEngine::changeUserItem(const LaunchItem& item, const std::string& agentsFolder,
                                              std::uint32_t userID, LaunchItemAction action) const {
    const std::string& plist = item.plistPath;
    auto slash = plist.rfind('/');
    // The plist must lie directly in the folder: one in a subfolder has a different parent text
    // and is refused, as is a path without a slash.
    if (slash == std::string::npos || plist.substr(0, slash) != agentsFolder)
        return ItemOutcome::skipped("It is not in your login items folder.");
    const std::string domain = domainOf(userID);
    const std::string service = domain + "/" + item.label;
    // Only disable and enable decide; bootout and bootstrap fail for items not loaded, harmlessly.
    auto decided = [](const Shell::Output& out) {
        if (out.status == 0) return changed();
        return ItemOutcome::failed(out.text.empty() ? "launchctl refused." : out.text);
    };
    switch (action) {
    case LaunchItemAction::disable:
        // bootout ends the job in the present session, and disable keeps launchd from loading it
        // at later logins.
        launchctl_({"bootout", domain, plist});
        return decided(launchctl_({"disable", service}));
    case LaunchItemAction::enable: {
        // Enabling comes first because launchd refuses to bootstrap a service that is still
        // disabled. The answer is kept, since the outcome rests on it and not on the bootstrap.
        Shell::Output enabled = launchctl_({"enable", service});
        launchctl_({"bootstrap", domain, plist});
        return decided(enabled);
    }
    case LaunchItemAction::remove: break;
    }
    // Unloaded while the plist is still in place, because bootout names the job by that path.
    launchctl_({"bootout", domain, plist});
    // The identity read here goes into the request, tying the removal to the file found at this
    // moment. A file already gone is skipped.
    auto identity = FileFacts::identity(plist);
    if (!identity) return ItemOutcome::skipped("It is no longer there.");
    RemovalRequest request(plist, agentsFolder, RemovalMethod::trash, identity, false, 0);
    return gate_->remove(request, nullptr).outcome();
}

}  // namespace kiv
