#include "AppOptions.h"

namespace kiv::app {

std::variant<AppOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (a == "--screenshot") {
            auto file = value();
            if (!file || file->empty()) return OptionsError{"--screenshot needs a file name"};
            options.screenshot = *file;
        } else if (a == "--appearance") {
            auto v = value();
            if (!v || (*v != "light" && *v != "dark")) return OptionsError{"--appearance takes light or dark"};
            options.appearance = *v;
        } else if (a == "--page") {
            auto v = value();
            if (!v || (*v != "tokens" && *v != "fonts")) return OptionsError{"--page takes tokens or fonts"};
            options.page = *v;
        } else {
            return OptionsError{"unknown option " + a};
        }
    }
    return options;
}

}  // namespace kiv::app
