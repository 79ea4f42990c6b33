// Whether the desktop's apps still answer, by the window manager's own ping (_NET_WM_PING) over
// the X server. The regular apps are the top-level windows of the root window's client list that
// offer the ping, are of the normal type and are shown in the taskbar, grouped by their process.
// Each call opens a connection of its own, so calls may come from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiv {

struct PingedApp {
    std::int32_t pid = 0;
    // The app bundle holding its program, else the window class, else empty.
    std::string name;
    std::vector<std::uint32_t> windows;
    bool operator==(const PingedApp&) const = default;
};

namespace WindowPing {

inline constexpr int answerMilliseconds = 3000;

// The regular apps other than the process `ownPid`, in the client list's order; none without an X
// display or a client list. `display` none: the environment's.
std::vector<PingedApp> regularApps(std::int32_t ownPid, const std::optional<std::string>& display = std::nullopt);

// The pids of those apps of which no window answered within the wait.
std::set<std::int32_t> unanswered(const std::vector<PingedApp>& apps, int waitMilliseconds = answerMilliseconds,
                                  const std::optional<std::string>& display = std::nullopt);

}  // namespace WindowPing

}  // namespace kiv
