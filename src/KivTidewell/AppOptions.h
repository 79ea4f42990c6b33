// The app's command line, by which every screen can be shown and checked on its own:
//   --page NAME             the first page (the names of `pages()`): the main window unless given;
//                           the others are the design system's and the screens' developer pages
//   --area RAW|none         the page's area (an area's raw value), cleanup unless given (smartScan
//                           on the smartscan page, files on the files page)
//   --surface standard|immersive   the page's surface, immersive unless given
//   --size WxH              the window's size, also below the smallest the window allows
//   --appearance light|dark overrides the desktop's colour scheme
//   --reduce-motion         stops the animations that Reduce Motion stops, whatever the desktop says
//   --floating-orb          gives the page a floating orb of its own, as the orb window does
//   --screenshot FILE       saves the window as a PNG once it has drawn, and quits
//   --tree FILE             with --screenshot: the visible items at the grab, as JSON
//   --result FILE           the results page's result (a result file), the built-in sample unless given
//   --log-services          the results page prints each call of its feature services to standard error
//   --confirm TEXT          the results and review pages ask TEXT before any clean
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Layout.h"

namespace kiv::app {

struct Page {
    std::string_view name;
    std::string_view file;  // under the app's qml folder
};
// The pages --page can open, the first one the default.
std::span<const Page> pages();

struct AppOptions {
    std::optional<std::string> screenshot;
    std::optional<std::string> tree;
    std::optional<std::string> appearance;  // "light" or "dark"
    std::string page = "main";
    std::optional<Area> area = Area::cleanup;  // none: outside any area
    Surface surface = Surface::immersive;
    std::optional<Size> size;  // none: the window's own size
    bool reduceMotion = false;
    bool floatingOrb = false;
    std::optional<std::string> result;
    bool logServices = false;
    std::optional<std::string> confirm;
};

struct OptionsError {
    std::string message;
};

// Options after the program name; Qt's own (-platform and the like) are taken out beforehand.
std::variant<AppOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments);

// The usage line, with the page names.
std::string usage();

}  // namespace kiv::app
