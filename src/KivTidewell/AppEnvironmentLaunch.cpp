// The object graph's part in the launch and in the app menu's commands: the app-opened count, the
// What's New check, the feedback mail and the app's removal of itself.
#include <unistd.h>

#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/AppLaunch.h"
#include "KivTidewell/SelfRemoval.h"
#include "KivTidewell/WhatsNew.h"
#include "PermissionsKit/Permissions.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/SystemVersion.h"

namespace kiv {

std::optional<std::string> AppEnvironment::bundleVersion() const {
    auto info = platform::readPropertyList(facilities_.bundlePath + "/Contents/Info.plist");
    // The pointer is null when the file can't be read or the key gives no text. The text is copied
    // into the result because `info` ends with this function.
    const std::string* version = info ? info->text("CFBundleShortVersionString") : nullptr;
    return version ? std::optional<std::string>(*version) : std::nullopt;
}

// Keeps the returned watch in a member, so onboarding completed later in this run can still be
// counted. The kiv:: prefix is needed, as the plain name would find this method instead of the
// free function.
void AppEnvironment::recordLaunch() {
    // The shareUsage watch is the usage services' own, made with the graph.
    onboardingWatch_ = kiv::recordLaunch(*settings_, usage(), bundleVersion().value_or(""));
}

void AppEnvironment::checkWhatsNew() {
    // The free function gets the notes lookup as a callback, and its true result alone raises the
    // sheet.
    if (kiv::checkWhatsNew(*settings_, bundleVersion(), [](const std::string& v) { return !WhatsNew::notes(v).empty(); }))
        setShowWhatsNew(true);
}

void AppEnvironment::sendFeedback() {
    // Without an opener the command quietly does nothing.
    if (!facilities_.urlOpener) return;
    facilities_.urlOpener->open(
        feedbackURL(facilities_.supportEmail, bundleVersion(), systemVersionText(platform::runningSystemVersion().text())));
}

void AppEnvironment::uninstallSelf(std::function<void()> quit) {
    // Shared because both login callbacks below capture it, and it has to last as long as either
    // of them.
    auto login = std::make_shared<OpenAtLogin>(facilities_.loginItems);
    const std::string& home = locations().home();
    SelfRemoval::Parts parts;
    parts.home = home;
    parts.bundlePath = facilities_.bundlePath;
    parts.applicationsFolder = xdgApplicationsFolder(home);
    parts.configFolder = xdgConfigFolder(home);
    // The app is brought forward first so that the modal question isn't left behind other windows.
    // Only answer 0 counts as consent; any other answer means no.
    parts.confirm = [this](const platform::Alert& question) {
        facilities_.activation->activate();
        return facilities_.alerts->run(question) == 0;
    };
    // Without a login items facility both callbacks stay unset.
    if (facilities_.loginItems) {
        parts.opensAtLogin = [login] { return login->isEnabled(); };
        parts.setOpenAtLogin = [login](bool on) { login->set(on); };
    }
    // A bare pointer: the settings still belong to the environment.
    parts.settings = settings_.get();
    parts.defaults = facilities_.defaults;
    parts.trash = facilities_.trash;
    parts.startDetached = startDetachedProcess;
    parts.processID = static_cast<std::int32_t>(::getpid());
    parts.main = facilities_.main;
    parts.quit = std::move(quit);
    // The database opens on its own thread, which could otherwise still be creating its file while
    // the app's files are being removed. The captured pointer keeps the database alive for the
    // wait.
    parts.awaitWriters = [database = database_] {
        if (database) database->waitUntilOpen();
    };
    SelfRemoval::run(parts);
}

}  // namespace kiv
