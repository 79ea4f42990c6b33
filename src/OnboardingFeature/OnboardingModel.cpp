/*
 * Drives a three-page introduction whose position lives in the settings store and whose last page
 * has two forms, with and without disk access. The constructor builds the words once, and
 * content() picks among them by the clamped page and hasAccess_. Button presses write to the
 * store, which reports back through a subscription, while a repeating check updates hasAccess_.
 * Both paths end in changes_.send(). Queued jobs hold weak tokens to tell whether the model or its
 * poll has ended.
 */
#include "OnboardingFeature/OnboardingModel.h"

#include <algorithm>
#include <set>

#include "CleanerCore/ScanItem.h"
#include "PermissionsKit/Permissions.h"

namespace kiv {

namespace {
constexpr int lastPage = OnboardingModel::pageCount - 1;
}

// An out-of-range page takes the nearest real one: -1 gives the welcome and 7 the access page.
OnboardingModel::Page OnboardingModel::pageContent(int page, bool hasAccess, int macOSMajorVersion) {
    switch (std::clamp(page, 0, lastPage)) {
    case 0:
        return {.symbol = "sparkles",
                .title = "Welcome to Kiv Tidewell",
                .subtitle = "Find what fills your Mac, and remove it safely.",
                .rows = {{"archivebox", "Clear caches, logs and other junk apps make again by themselves."},
                         {"app.badge.checkmark", "Remove apps completely, with the files they leave behind."},
                         {"doc.on.doc", "Find large, old and duplicate files, and see what takes your space."},
                         {std::string(area::gaugeSymbol(macOSMajorVersion)),
                          "Run maintenance tasks and choose what starts at login."},
                         {"shield.lefthalf.filled", "Check files against Apple's XProtect list of known Mac malware."}}};
    case 1:
        return {.symbol = "hand.raised",
                .title = "You stay in control",
                .subtitle = "Nothing is removed until you have seen the list and pressed the button.",
                .rows = {{"checklist",
                          "Only items that are safe to remove are ticked for you, such as caches, logs, the Trash and "
                          "files left by apps you removed. Your other files never are."},
                         {"trash", "Your files, apps and backups go to the Trash, so you can put them back."},
                         {"arrow.clockwise", "Caches, logs and other files that apps make again are deleted for good."},
                         {"checkmark.circle", "The Trash is emptied only after you confirm."},
                         {"lock.shield", "macOS itself is never changed."},
                         {"hand.raised",
                          "Your files never leave your Mac. Usage counts are anonymous; turn them off in Settings."}}};
    default:
        if (hasAccess)
            return {.symbol = "checkmark.shield",
                    .title = "Full Disk Access is on",
                    .subtitle = "Kiv Tidewell can now look in the folders macOS protects."};
        return {.symbol = "lock.open",
                .title = "Allow Full Disk Access",
                .subtitle = "macOS hides some folders (the Trash, Mail attachments, device backups, App Store apps' "
                            "caches) unless you allow it.",
                .steps = {"Open System Settings with the button below.",
                          "In Privacy & Security \u2192 Full Disk Access, turn on Kiv Tidewell.",
                          "Come back here. This page notices by itself."},
                .opensSettings = true,
                .note = "You can do this later in Settings. Without it, those folders are shown as locked."};
    }
}

std::vector<std::string> OnboardingModel::symbolNames() {
    std::set<std::string> names;
    // The gauge symbol is asked for with the macOS version, so both 13 and 14 are tried; the set
    // drops repeats and leaves the names sorted.
    for (int version : {13, 14})
        for (int page = 0; page < pageCount; ++page)
            for (bool access : {false, true}) {
                const Page p = pageContent(page, access, version);
                names.insert(p.symbol);
                for (const auto& r : p.rows) names.insert(r.symbol);
            }
    return {names.begin(), names.end()};
}

// hasAccess must hold a callable, since it is called during initialisation. That works because
// accessTest_ is declared before hasAccess_.
OnboardingModel::OnboardingModel(SettingsStore& settings, std::function<bool()> hasAccess,
                                 std::shared_ptr<Scheduler> main, std::shared_ptr<platform::URLOpener> opener,
                                 int macOSMajorVersion)
    : settings_(settings),
      accessTest_(std::move(hasAccess)),
      main_(std::move(main)),
      opener_(std::move(opener)),
      hasAccess_(accessTest_()) {
    // Slots 0 to 2 follow the page numbers and slot 3 is the last page with access, the order
    // content() counts on.
    pages_ = {pageContent(0, false, macOSMajorVersion), pageContent(1, false, macOSMajorVersion),
              pageContent(2, false, macOSMajorVersion), pageContent(2, true, macOSMajorVersion)};
    std::weak_ptr<int> alive = alive_;
    pageChanges_ = settings_.onboardingPage.subscribe([this, alive](const std::int64_t&) {
        // The token is tested when the posted job runs, not when it is queued, because the model
        // may be destroyed in between.
        main_->post([this, alive] {
            if (alive.lock()) changes_.send();
        });
    });
}

OnboardingModel::~OnboardingModel() = default;

int OnboardingModel::page() const {
    // Clamped as 64 bits before narrowing, so a stored 4294967296 becomes 2; cast first, it would
    // wrap to 0.
    return static_cast<int>(std::clamp<std::int64_t>(settings_.onboardingPage.value(), 0, lastPage));
}

const OnboardingModel::Page& OnboardingModel::content(int page) const {
    const int shown = std::clamp(page, 0, lastPage);
    // With access, page 2 reads slot 3. A reference kept from before goes on showing the old form
    // once access changes.
    return pages_[static_cast<size_t>(shown == lastPage && hasAccess_ ? shown + 1 : shown)];
}

// On the stored page, not the clamped one: a stored -1 shows the welcome with no way back.
bool OnboardingModel::showsBack() const { return settings_.onboardingPage.value() >= 1; }

OnboardingModel::PrimaryAction OnboardingModel::primaryAction() const {
    // A stored 2 or more completes. A stored -1 counts as page 0, so the button then stores 1.
    return settings_.onboardingPage.value() > 1 ? PrimaryAction::complete : PrimaryAction::nextPage;
}

std::string OnboardingModel::primaryTitle() const {
    if (primaryAction() == PrimaryAction::nextPage) return "Continue";
    return hasAccess_ ? "Start" : "Continue Without Access";
}

std::string OnboardingModel::dotsLabel() const {
    return "Page " + std::to_string(page() + 1) + " of " + std::to_string(pageCount);
}

void OnboardingModel::back() {
    if (showsBack()) settings_.onboardingPage.set(page() - 1);
}

void OnboardingModel::primary() {
    if (primaryAction() == PrimaryAction::complete)
        settings_.hasCompletedOnboarding.set(true);
    else
        settings_.onboardingPage.set(page() + 1);
}

void OnboardingModel::openSystemSettings() {
    if (opener_) SystemSettings::open(SettingsPage::fullDiskAccess, *opener_);
}

void OnboardingModel::startPolling() {
    if (poll_) return;
    // A fresh token for each start keeps a job left from an earlier poll from resuming beside the
    // new chain. It is set before check(), so a listener that stops the poll during the
    // announcement leaves schedule() an empty token, and that job ends.
    poll_ = std::make_shared<int>(0);
    check();
    schedule(poll_);
}

void OnboardingModel::stopPolling() { poll_.reset(); }

// Each job queues the next one. The token is weak because a strong copy here would keep the poll
// alive after stopPolling().
void OnboardingModel::schedule(std::weak_ptr<int> token) {
    main_->postAfter(pollInterval, [this, token] {
        // A stopped poll, or a model that went, leaves its last job with nothing to do.
        if (!token.lock()) return;
        check();
        schedule(token);
    });
}

void OnboardingModel::check() {
    const bool granted = accessTest_();
    // Access given and access withdrawn are both announced; an unchanged answer stays silent, so
    // views do not refresh at every poll.
    if (granted == hasAccess_) return;
    hasAccess_ = granted;
    changes_.send();
}

}  // namespace kiv
