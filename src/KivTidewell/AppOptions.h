// The app's command line: --screenshot FILE saves the window as a PNG once it has drawn and
// quits; --appearance light|dark overrides the desktop's colour scheme; --page tokens|fonts picks
// the first page.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kiv::app {

struct AppOptions {
    std::optional<std::string> screenshot;
    std::optional<std::string> appearance;  // "light" or "dark"
    std::string page = "tokens";
};

struct OptionsError {
    std::string message;
};

// Options after the program name; Qt's own (-platform and the like) are taken out beforehand.
std::variant<AppOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments);

}  // namespace kiv::app
