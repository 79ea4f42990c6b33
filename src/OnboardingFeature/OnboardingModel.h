// The first run's pages over the settings store: the welcome, the promises about what is removed,
// and the request for Full Disk Access. The stored page says where the user is, so a restart
// resumes there; leaving the last page completes the onboarding and leaves the page as it was.
//
// While the screen is shown, the access test runs every 2 s on the main scheduler, so the last
// page turns to its granted form by itself once access is given in System Settings.
//
// Main thread only. Changes are announced through subscribe(): access at once, the page one
// scheduler turn later, since the store announces a setting before it holds the new value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"
#include "PlatformKit/URLOpener.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/SettingsStore.h"

namespace kiv {

class OnboardingModel {
public:
    static constexpr int pageCount = 3;
    static constexpr Seconds pollInterval{2};

    struct Row {
        std::string symbol;
        std::string text;
        bool operator==(const Row&) const = default;
    };
    // What one page shows: its header, its rows (pages 0 and 1), and on the access page without
    // access the numbered steps, the "Open System Settings" button and the note.
    struct Page {
        std::string symbol;
        std::string title;
        std::string subtitle;
        std::vector<Row> rows;
        std::vector<std::string> steps;
        bool opensSettings = false;
        std::string note;
        bool operator==(const Page&) const = default;
    };
    enum class PrimaryAction { nextPage, complete };

    // `hasAccess` is asked at once, so the first frame shows the access page as it is.
    OnboardingModel(SettingsStore& settings, std::function<bool()> hasAccess, std::shared_ptr<Scheduler> main,
                    std::shared_ptr<platform::URLOpener> opener, int macOSMajorVersion);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void()> callback) { return changes_.subscribe(std::move(callback)); }

    // The stored page clamped to 0...2.
    int page() const;
    bool hasAccess() const { return hasAccess_; }
    // The shown page, or any page, in the form it takes now.
    const Page& content() const { return content(page()); }
    const Page& content(int page) const;
    bool showsBack() const;
    // Where "Back" leads; only meaningful while it shows.
    int backTarget() const { return page() - 1; }
    std::string primaryTitle() const;
    PrimaryAction primaryAction() const;
    // "Page 1 of 3" for assistive technologies.
    std::string dotsLabel() const;

    void back();
    void primary();
    void openSystemSettings();

    // The access poll runs while the screen is shown: its first check is at once.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return static_cast<bool>(poll_); }

    // The words of each page in both forms of the access page, and every symbol they name.
    static Page pageContent(int page, bool hasAccess, int macOSMajorVersion);
    static std::vector<std::string> symbolNames();

private:
    void check();
    void schedule(std::weak_ptr<int> token);

    SettingsStore& settings_;
    std::function<bool()> accessTest_;
    std::shared_ptr<Scheduler> main_;
    std::shared_ptr<platform::URLOpener> opener_;
    bool hasAccess_ = false;
    // The running poll's token: its jobs stop once it is gone.
    std::shared_ptr<int> poll_;
    // Lets queued announcements outlive this model without reaching it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<Page> pages_;
    ChangeSignal<> changes_;
    Subscription pageChanges_;
};

}  // namespace kiv
