// The entry's part that reaches beyond this process: a start that finds the app already running
// hands it its links and intent over the session bus and ends; free-up-memory without a running
// app frees memory here with no window; otherwise this process becomes the app, keeps its desktop
// entry, serves the bus and handles its own links once the window is up. Without a session bus
// the app lock refuses a second app.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppBus.h"
#include "KivTidewell/OutsideRequests.h"

namespace kiv {
class AppEnvironment;
}

namespace kiv::app {

class OutsideStart {
public:
    // Takes the links and the intent out of `arguments`; false, with the reason printed, when
    // the intent is malformed.
    bool take(std::vector<std::string>& arguments);
    // Returns an exit status when this start is over (handed over or memory freed), else none and
    // the app goes on. A `standalone` start (a developer page, a screenshot) keeps off the bus.
    std::optional<int> begin(bool standalone);
    // Once the window is up, on the main thread: the desktop entry, the bus, the links and intent.
    void serve(std::shared_ptr<AppEnvironment> environment, const std::string& program);

    // At the end, before the graph goes: the bus no longer answers for it.
    void stop() { bus_.reset(); }

    const OutsideRequests& requests() const { return requests_; }

private:
    OutsideRequests requests_;
    std::unique_ptr<AppBus> bus_;
};

}  // namespace kiv::app
