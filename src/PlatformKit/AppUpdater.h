// The app's own update framework, as its standard controller shows it to the app: a start switch,
// whether the user may check for updates now (with a change callback), the automatic-check flag and
// a check the user asks for. This platform has no such framework: its form is never started, can
// never check and keeps its flag in memory.
#pragma once

#include <functional>
#include <utility>

namespace kiv::platform {

class AppUpdater {
public:
    virtual ~AppUpdater() = default;
    virtual void start() = 0;
    virtual bool isStarted() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    // One callback, called with each new value on the main thread; replaces the one before.
    virtual void onCanCheckForUpdatesChange(std::function<void(bool)> callback) = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
};

class NoAppUpdater final : public AppUpdater {
public:
    void start() override {}
    bool isStarted() const override { return false; }
    bool canCheckForUpdates() const override { return false; }
    void onCanCheckForUpdatesChange(std::function<void(bool)>) override {}
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic_ = on; }
    void checkForUpdates() override {}

private:
    bool automatic_ = false;
};

// For tests: the values are set by hand and setCanCheck() calls the callback as the framework would.
class FakeAppUpdater final : public AppUpdater {
public:
    void start() override { started_ = true; }
    bool isStarted() const override { return started_; }
    bool canCheckForUpdates() const override { return canCheck_; }
    void onCanCheckForUpdatesChange(std::function<void(bool)> callback) override { callback_ = std::move(callback); }
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic_ = on; }
    void checkForUpdates() override { ++checks; }

    void setCanCheck(bool on) {
        canCheck_ = on;
        if (callback_) callback_(on);
    }
    int checks = 0;

private:
    bool started_ = false;
    bool canCheck_ = false;
    bool automatic_ = true;
    std::function<void(bool)> callback_;
};

}  // namespace kiv::platform
