// What a start of the program asks of the app besides its own options: links to handle and one
// intent (`--intent open-area [CHOICE]|smart-scan|free-up-memory|uninstall-app NAME`). The
// running app gets them over the session bus; a program that becomes the app handles them itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KivTidewell/AppIntents.h"

namespace kiv {

class AppEnvironment;

struct IntentRequest {
    enum class Kind { openArea, smartScan, freeUpMemory, uninstallApp };
    Kind kind = Kind::openArea;
    std::optional<std::string> argument;  // the choice or the app name
    bool operator==(const IntentRequest&) const = default;
};

struct OutsideRequests {
    std::vector<std::string> urls;  // in the order given
    std::optional<IntentRequest> intent;
    bool empty() const { return urls.empty() && !intent; }
    bool operator==(const OutsideRequests&) const = default;
};

struct RequestError {
    std::string message;
};

namespace Requests {
// Takes the links (arguments with a URL scheme) and the intent out of `arguments`, leaving the
// rest for the app's own options.
std::variant<OutsideRequests, RequestError> take(std::vector<std::string>& arguments);
// The intent's command-line name, as the desktop entry's actions name them.
std::string_view name(IntentRequest::Kind kind);
std::optional<IntentRequest::Kind> kindFromName(std::string_view name);
// Handles them in order on the main scheduler: each link, then the intent. `memory` gets the
// memory text of free-up-memory.
void perform(AppEnvironment& environment, const OutsideRequests& requests, std::function<void(std::string)> memory);
}  // namespace Requests

}  // namespace kiv
