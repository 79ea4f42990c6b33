// One app process per user where the session bus cannot see to it: an exclusive flock on
// "app.lock" in the app's support folder, held for the life of the process. The user defaults keep
// the settings as one file that each process reads once and replaces whole, so a second app would
// put back the first one's old copy.
#pragma once

#include <optional>
#include <string>

namespace kiv {

class AppLock {
public:
    static constexpr const char* fileName = "app.lock";
    static constexpr const char* heldMessage = "Kiv Tidewell is already running.";

    // Held, or none when another process holds it. A folder or file that cannot be made gives a
    // lock that holds nothing (`error` says why), so a read-only home still starts.
    static std::optional<AppLock> take(const std::string& supportFolder, std::string* error = nullptr);

    AppLock(AppLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    AppLock& operator=(AppLock&& other) noexcept;
    AppLock(const AppLock&) = delete;
    ~AppLock();

    bool holds() const { return fd_ >= 0; }

private:
    explicit AppLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kiv
