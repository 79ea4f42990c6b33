/*
 * Sorts the program's arguments into links, at most one intent and a rest, then carries out the
 * links and the intent on the object graph. One table of names serves the lookup in both
 * directions. Arguments are checked while they are taken, and perform relies on that check, so a
 * request built by other means must hold a valid area too.
 */
#include "KivTidewell/OutsideRequests.h"

#include <array>

#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/URL.h"

namespace kiv::Requests {

namespace {
constexpr std::array<std::pair<std::string_view, IntentRequest::Kind>, 4> names = {{
    {"open-area", IntentRequest::Kind::openArea},
    {"smart-scan", IntentRequest::Kind::smartScan},
    {"free-up-memory", IntentRequest::Kind::freeUpMemory},
    {"uninstall-app", IntentRequest::Kind::uninstallApp},
}};

// A one-letter scheme does not count, so an argument such as "c:/x" stays with the rest, as does
// anything that starts with a dash.
bool isLink(const std::string& argument) {
    if (argument.empty() || argument.front() == '-') return false;
    const auto url = platform::URL::fromString(argument);
    return url && url->scheme() && url->scheme()->size() >= 2;
}
}  // namespace

std::string_view name(IntentRequest::Kind kind) {
    for (const auto& [text, k] : names)
        if (k == kind) return text;
    return {};
}

std::optional<IntentRequest::Kind> kindFromName(std::string_view text) {
    for (const auto& [n, k] : names)
        if (n == text) return k;
    return std::nullopt;
}

// The caller's vector is replaced only on success; every error return leaves it as it was.
std::variant<OutsideRequests, RequestError> take(std::vector<std::string>& arguments) {
    OutsideRequests requests;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a != "--intent") {
            if (isLink(a))
                requests.urls.push_back(a);
            else
                rest.push_back(a);
            continue;
        }
        if (requests.intent) return RequestError{"--intent may be given once"};
        if (i + 1 >= arguments.size()) return RequestError{"--intent needs open-area, smart-scan, free-up-memory or uninstall-app"};
        const auto kind = kindFromName(arguments[++i]);
        if (!kind) return RequestError{"unknown intent: " + arguments[i]};
        IntentRequest intent{*kind, std::nullopt};
        // The area is optional, so only a following "--" argument is left alone: "open-area --x"
        // keeps the default area and passes "--x" on. Anything else is read as the area, even a
        // link, and fails if it is not one.
        const bool hasNext = i + 1 < arguments.size() && !arguments[i + 1].starts_with("--");
        if (*kind == IntentRequest::Kind::openArea && hasNext) {
            if (!areaChoice::fromRawValue(arguments[i + 1])) return RequestError{"unknown area: " + arguments[i + 1]};
            intent.argument = arguments[++i];
        } else if (*kind == IntentRequest::Kind::uninstallApp) {
            // The name is required, so the next argument is taken whatever it looks like, even
            // with leading dashes.
            if (i + 1 >= arguments.size()) return RequestError{"uninstall-app needs the app's name"};
            intent.argument = arguments[++i];
        }
        requests.intent = std::move(intent);
    }
    arguments = std::move(rest);
    return requests;
}

void perform(AppEnvironment& environment, const OutsideRequests& requests, std::function<void(std::string)> memory) {
    for (const std::string& url : requests.urls) environment.handle(url);
    if (!requests.intent) return;
    const IntentRequest& intent = *requests.intent;
    switch (intent.kind) {
    case IntentRequest::Kind::openArea:
        // The inner dereference has no test because take() refuses an area that does not parse.
        Intents::openArea(environment, intent.argument ? *areaChoice::fromRawValue(*intent.argument)
                                                       : areaChoice::defaultChoice);
        break;
    case IntentRequest::Kind::smartScan: Intents::runSmartScan(environment); break;
    case IntentRequest::Kind::freeUpMemory: Intents::freeUpMemory(environment, std::move(memory)); break;
    case IntentRequest::Kind::uninstallApp: Intents::uninstallApp(environment, intent.argument.value_or("")); break;
    }
}

}  // namespace kiv::Requests
