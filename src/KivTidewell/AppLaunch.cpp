/*
 * Holds the launch order and the decisions around it, with toolkit work reached through
 * LaunchSteps and ApplicationPresence. Recording the launch and checking for What's New share the
 * stored last-seen version: the first reads it, the second overwrites it. The remaining functions
 * work out the activation policy, the Go menu and the feedback mail from their arguments.
 */
#include "KivTidewell/AppLaunch.h"

#include <fstream>

#include "CleanerCore/Log.h"
#include "CleanerCore/PercentEncoding.h"

namespace kiv {

void runLaunch(LaunchSteps& steps) {
    // A failure here is logged and the launch goes on.
    if (!steps.preventCloudDownloads()) Log::app.error("Could not stop cloud downloads for this process");
    steps.applyActivationPolicy(false);
    steps.watchActivationSettings();
    steps.installNotificationDelegate();
    steps.recordLaunch();
    steps.checkWhatsNew();
    steps.startAlertMonitor();
}

// The watch holds both arguments by reference, so settings and usage must outlive the returned
// subscription.
Subscription recordLaunch(SettingsStore& settings, UsageRecorder& usage, const std::string& version) {
    usage.record(UsageEvent::Name::appOpened,
                 UsageEvent::appOpenedFields(usage.isNewFile(), settings.hasCompletedOnboarding.value(),
                                             settings.lastSeenVersion(), version));
    // The setting's stream speaks before the stored value changes, so a true arriving over a stored
    // false is the moment onboarding completes; setting it true again records nothing.
    return settings.hasCompletedOnboarding.subscribe([&settings, &usage](const bool& completed) {
        if (completed && !settings.hasCompletedOnboarding.value()) usage.record(UsageEvent::Name::onboardingCompleted);
    });
}

bool checkWhatsNew(SettingsStore& settings, const std::optional<std::string>& version,
                   const std::function<bool(const std::string&)>& hasNotes) {
    if (!version || version->empty()) return false;
    const auto previous = settings.lastSeenVersion();
    if (previous == version) return false;
    const bool onboarded = settings.hasCompletedOnboarding.value();
    // Stored before the notes are asked for, so a version without notes also counts as seen and
    // the next start returns early.
    settings.setLastSeenVersion(*version);
    // No stored version and no finished onboarding means a first start, which shows nothing. With
    // onboarding done but no version stored, the notes still decide.
    if (!previous && !onboarded) return false;
    return hasNotes(*version);
}

ActivationPolicy wantedActivationPolicy(bool showDockIcon, bool menuBarEnabled) {
    if (showDockIcon) return ActivationPolicy::regular;
    // With both the Dock icon and the menu-bar item off, the app stays regular, or there would be
    // no item left to reach it by.
    return menuBarEnabled ? ActivationPolicy::accessory : ActivationPolicy::regular;
}

std::optional<std::uintptr_t> windowToBringBack(const std::vector<ApplicationPresence::Window>& windows) {
    for (const auto& w : windows)
        if (w.isKey) return w.id;
    for (const auto& w : windows)
        if (w.isVisible && w.canBecomeKey) return w.id;
    return std::nullopt;
}

void applyActivationPolicy(ApplicationPresence& presence, ActivationPolicy wanted, bool reactivate, Scheduler& main) {
    if (presence.activationPolicy() == wanted) return;
    // Taken before the switch, since the change of policy may alter which window is key.
    const auto window = windowToBringBack(presence.windows());
    presence.setActivationPolicy(wanted);
    if (!reactivate || wanted != ActivationPolicy::accessory || !window) return;
    // The posted call keeps a reference to presence, which must still exist on that turn; the
    // window travels as an id.
    main.post([&presence, id = *window] { presence.bringForward(id); });
}

std::vector<GoMenuItem> goMenuItems() {
    static constexpr Area order[] = {Area::smartScan, Area::cleanup,    Area::protection, Area::speed,     Area::applications,
                                     Area::files,     Area::storageMap, Area::cloud,      Area::assistant, Area::tools};
    std::vector<GoMenuItem> items;
    // Smart Scan at i = 0 gets '1', and Tools at i = 9 gets 10 % 10, so '0'.
    for (std::size_t i = 0; i < std::size(order); ++i)
        items.push_back({order[i], area::title(order[i]), static_cast<char>('0' + (i + 1) % 10)});
    return items;
}

std::string feedbackURL(std::string_view email, const std::optional<std::string>& version, std::string_view systemText) {
    // What a URL's query value may hold as it is, less the separators of the query itself.
    static constexpr std::string_view queryPlain = "-._~!$'()*,;:@/?";
    // The query's own characters "&", "=" and "+" are missing from the plain set, so one inside
    // the version or system text is escaped and cannot start a new mail field.
    const std::string v = version.value_or("?");
    const std::string subject = "Kiv Tidewell " + v + " feedback";
    const std::string body = "\n\n\u2014\nKiv Tidewell " + v + ", macOS " + std::string(systemText);
    return "mailto:" + percentEncoded(email, "-._~!$&'()*+,;=:@") + "?subject=" + percentEncoded(subject, queryPlain) +
           "&body=" + percentEncoded(body, queryPlain);
}

std::string systemVersionText(std::string_view macOSVersion, const std::string& osReleaseFile) {
    std::string text = "Version " + std::string(macOSVersion);
    std::ifstream in(osReleaseFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // "PRETTY_NAME=" is 12 characters long. The line PRETTY_NAME="Example 9" with version 14.0
        // gives "Version 14.0 (Example 9)". An unreadable file ends the loop at once and leaves
        // "Version 14.0".
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) text += " (" + value + ")";
        break;
    }
    return text;
}

}  // namespace kiv
