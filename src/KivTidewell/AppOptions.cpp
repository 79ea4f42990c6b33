/*
 * Turns the command line into an AppOptions value or a one-sentence error, and words the usage
 * line. A single page table feeds the check of --page, its error text, the usage line and pages(),
 * so a new page is added in one place. Parsing goes left to right and stops at the first error; a
 * repeated option overwrites the earlier one. Defaults and checks that involve two options wait
 * until the loop is over, so the order of the options does not matter.
 */
#include "AppOptions.h"

#include <array>
#include <charconv>

namespace kiv::app {

namespace {
// The first row is what pages().front() gives as the fallback. Names must differ, since lookups
// stop at the first match, while two names may share a file, as results and review do. The count
// is written out and has to grow with the rows.
constexpr std::array<Page, 14> pageTable = {{
    {"main", "MainWindow.qml"},
    {"tokens", "TokensPage.qml"},
    {"fonts", "FontsPage.qml"},
    {"controls", "ControlsPage.qml"},
    {"glass", "GlassPage.qml"},
    {"components", "ComponentsPage.qml"},
    {"hero", "HeroPage.qml"},
    {"results", "ResultsPage.qml"},
    {"history", "HistoryPage.qml"},
    {"flow", "FlowPage.qml"},
    // The results page's flow, opened on its review.
    {"review", "ResultsPage.qml"},
    {"smartscan", "SmartScanPage.qml"},
    {"cleanup", "CleanupPage.qml"},
    {"files", "FilesPage.qml"},
}};

// "main, tokens, fonts, ..., review, smartscan, cleanup or files"
std::string pageNames() {
    std::string out;
    for (size_t i = 0; i < pageTable.size(); ++i) {
        // With 14 names, index 0 gets nothing before it, 1 to 12 get a comma and 13 gets the "or".
        if (i > 0) out += i + 1 == pageTable.size() ? " or " : ", ";
        out += pageTable[i].name;
    }
    return out;
}

// The whole text has to be the number: "12a" stops before its end, "" and " 12" do not parse, a
// number too large for int reports an error, and "0" and "-5" fall to the last test.
std::optional<int> positive(std::string_view text) {
    int v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
    return v;
}

// "1200x720"; each side a whole number of points from 1 up.
std::optional<Size> parseSize(std::string_view text) {
    // Splits at the first x: "900x620" gives "900" and "620", while "900x620x2" leaves "620x2" for
    // the height, which positive() refuses.
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto w = positive(text.substr(0, x)), h = positive(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return Size{static_cast<double>(*w), static_cast<double>(*h)};
}
}  // namespace

std::span<const Page> pages() { return pageTable; }

std::string usage() {
    std::string names;
    // An empty list marks the first name, which therefore gets no bar before it.
    for (const auto& p : pageTable) names += (names.empty() ? "" : "|") + std::string(p.name);
    return "usage: Kiv Tidewell [--page " + names +
           "] [--area RAW|none] [--surface standard|immersive] [--size WxH] [--appearance light|dark] "
           "[--reduce-motion] [--floating-orb] [--result FILE] [--log-services] [--confirm TEXT] "
           "[--screenshot FILE [--tree FILE]]";
}

std::variant<AppOptions, OptionsError> parseOptions(const std::vector<std::string>& arguments) {
    AppOptions options;
    // The area has a default, so its value alone cannot tell whether --area was given.
    bool areaGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Takes the next argument by moving the loop's own index, so the loop does not read it
        // again as an option. It takes whatever follows, even text that begins with dashes.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (a == "--screenshot" || a == "--tree" || a == "--result") {
            auto file = value();
            if (!file || file->empty()) return OptionsError{a + " needs a file name"};
            (a == "--screenshot" ? options.screenshot : a == "--tree" ? options.tree : options.result) = *file;
        } else if (a == "--confirm") {
            auto v = value();
            // Only a missing argument is an error here; an empty text is accepted, unlike an empty
            // file name.
            if (!v) return OptionsError{"--confirm needs the question's text"};
            options.confirm = *v;
        } else if (a == "--appearance") {
            auto v = value();
            if (!v || (*v != "light" && *v != "dark")) return OptionsError{"--appearance takes light or dark"};
            options.appearance = *v;
        } else if (a == "--page") {
            auto v = value();
            bool known = false;
            // A missing value matches no row, so it gets the same message as an unknown name.
            for (const auto& p : pageTable) known = known || (v && *v == p.name);
            if (!known) return OptionsError{"--page takes " + pageNames()};
            options.page = *v;
        } else if (a == "--area") {
            // "none" counts as given too, so --area none keeps the files page outside any area.
            areaGiven = true;
            auto v = value();
            if (v && *v == "none") {
                options.area.reset();
            } else if (auto found = v ? area::fromRawValue(*v) : std::nullopt) {
                options.area = *found;
            } else {
                return OptionsError{"--area takes an area's raw value (such as cleanup) or none"};
            }
        } else if (a == "--surface") {
            auto v = value();
            if (!v || (*v != "standard" && *v != "immersive")) return OptionsError{"--surface takes standard or immersive"};
            options.surface = *v == "standard" ? Surface::standard : Surface::immersive;
        } else if (a == "--size") {
            auto v = value();
            auto size = v ? parseSize(*v) : std::nullopt;
            if (!size) return OptionsError{"--size takes WIDTHxHEIGHT in whole points, such as 900x620"};
            options.size = size;
        } else if (a == "--reduce-motion") {
            options.reduceMotion = true;
        } else if (a == "--floating-orb") {
            options.floatingOrb = true;
        } else if (a == "--log-services") {
            options.logServices = true;
        } else {
            return OptionsError{"unknown option " + a};
        }
    }
    // The Files page stands in its own area unless told otherwise.
    if (!areaGiven && options.page == "files") options.area = Area::files;
    if (options.tree && !options.screenshot) return OptionsError{"--tree needs --screenshot"};
    // The Smart Scan page is its own area's.
    if (options.page == "smartscan" && !areaGiven) options.area = Area::smartScan;
    return options;
}

}  // namespace kiv::app
