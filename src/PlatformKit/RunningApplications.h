// The applications that are running, by bundle identifier. Linux has no application list, so the
// Linux form reads every process's program (/proc/<pid>/exe), takes the app bundle it lies in and
// that bundle's identifier. Processes of other users that cannot be read are not seen.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kiv::platform {

class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    virtual std::set<std::string> bundleIdentifiers() const = 0;
    bool isRunning(const std::string& bundleID) const { return bundleIdentifiers().count(bundleID) > 0; }
};

class ProcessRunningApplications final : public RunningApplications {
public:
    explicit ProcessRunningApplications(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::set<std::string> bundleIdentifiers() const override;

private:
    std::string procRoot_;
};

class FakeRunningApplications final : public RunningApplications {
public:
    void set(std::set<std::string> identifiers);
    std::set<std::string> bundleIdentifiers() const override;

private:
    mutable std::mutex lock_;
    std::set<std::string> identifiers_;
};

std::shared_ptr<const RunningApplications> makeRunningApplications();

}  // namespace kiv::platform
