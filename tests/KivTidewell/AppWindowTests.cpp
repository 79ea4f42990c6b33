// The app's window as its user sees it: the app runs as a child process on Xvfb, saves its
// window as a PNG, and the picture is checked for its size, its content and its resolved colours.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QRectF>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanItem.h"
#include "ScanFlowUI/HistorySheet.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

// Starts the built app with chosen options, waits for it to end and judges what it left behind:
// its exit status, its standard error, the saved picture and, where asked for, a JSON tree of the
// items it drew. runApp prepares the environment and splits the error output, spawn and waitFor
// carry the process, and namedItems and texts turn the tree into something a test can look up.
// Tests share no state beyond constant tables, but runs given the same folder reuse its home and
// overwrite its files. The exit status is therefore checked before a picture or tree is read, or
// an earlier run's file could be taken for the new one.
extern char** environ;

namespace kiv {
namespace {

// The outcome of one run. A status of -1 stands for everything but a normal exit: the process
// could not be started, could not be waited for, or was ended by a signal.
struct AppRun {
    int status = -1;
    std::string errors;  // what the app wrote to standard error, its own log lines apart
    std::string log;     // the app's own log lines (standard error stands in for the system log)
};

// Starts argv[0], which must be present, with exactly the environment given and nothing inherited
// besides. Returns the child's id, which the caller has to wait for, or -1 when the start failed.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions) {
    // The C arrays only point into the strings of argv and env, so both vectors must stay
    // unchanged until the spawn call returns. Each array ends in a null pointer, which is how the
    // callee finds its end.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, cargv[0], actions, nullptr, cargv.data(), cenv.data()) != 0) return -1;
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    // A signal that arrives in the test process can interrupt the wait; it is then simply taken up
    // again. Other errors give up with -1.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the app with `arguments` on an X server of its own, or on the Qt platform `platform`
// names, with `extra` added to the environment, a private runtime folder (Qt warns as root
// without one) and, unless `extra` names one, a fresh home of its own.
AppRun runApp(const test::TempDir& dir, const std::vector<std::string>& arguments,
              const std::vector<std::string>& extra = {}, const std::string& platform = "") {
    // Declared at function level so that the display is still there while the app runs; it goes
    // only when this function returns, after the wait below.
    std::optional<test::Xvfb> x;
    if (platform.empty()) {
        x.emplace();
        if (x->display().empty()) {
            ADD_FAILURE() << "Xvfb did not start";
            // The failure is already recorded, and the empty result carries status -1, so a caller
            // that asserts on the status stops as well.
            return {};
        }
    }
    // The folder is made with mode 0700 because Qt warns about a runtime folder that others may
    // enter, and a warning would break the tests that expect an empty standard error. On a second
    // run with the same dir mkdir fails as the folder exists, which does no harm.
    std::string runtime = dir / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> env;
    // Tells whether `extra` sets the same variable as v. Names are compared up to and including
    // the equals sign, so "HOME=" matches "HOME=/a" while "HOMEPAGE=x" does not.
    auto given = [&](const std::string& v) {
        for (const auto& e : extra)
            if (v.substr(0, v.find('=') + 1) == e.substr(0, e.find('=') + 1)) return true;
        return false;
    };
    // Copies the surrounding environment without the variables that are set anew below, so the
    // child doesn't see two values for one name. Dropping the display variables also keeps the app
    // from opening on the desktop of whoever runs the tests.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.starts_with("XDG_RUNTIME_DIR=") || v.starts_with("QT_QPA_PLATFORM=") || v.starts_with("DISPLAY=") ||
            v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("HOME=") || given(v))
            continue;
        // libdbus and the Mesa driver, which stays loaded to the end, leak at exit: under the
        // sanitizers the app runs here without leak detection, everything else as given.
        if (v.starts_with("ASAN_OPTIONS=")) v += ":detect_leaks=0";
        env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    // The home belongs to dir, not to the run: two runs with the same dir and no HOME of their own
    // see the same files, including what the first one wrote.
    if (!given("HOME=")) {
        std::string home = dir / "app-home";
        ::mkdir(home.c_str(), 0755);
        env.push_back("HOME=" + home);
    }
    // Exactly one of these two applies: an X server was started only when no platform was named.
    if (x) env.push_back("DISPLAY=" + x->display());
    if (!platform.empty()) env.push_back("QT_QPA_PLATFORM=" + platform);
    for (const auto& e : extra) env.push_back(e);

    std::vector<std::string> argv{KIV_APP_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string errors = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Truncated at each start, so a later run in the same dir doesn't report the words of an
    // earlier one. Standard output is thrown away.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    AppRun run;
    pid_t pid = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // After a failed spawn there is nothing to wait for, and the status keeps its initial -1.
    if (pid > 0) run.status = waitFor(pid);
    // A failed start may leave no such file, hence the check. Lines that begin with the app's
    // identifier and an opening bracket are its own log and go to `log`; all others go to
    // `errors`. This split lets a test demand empty errors, and so catch any Qt warning, although
    // the app logs to the same stream.
    if (test::exists(errors)) {
        std::istringstream lines(test::readFile(errors));
        for (std::string line; std::getline(lines, line);)
            (line.starts_with("com.kiv.tidewell.mac[") ? run.log : run.errors) += line + "\n";
    }
    return run;
}

// QColor built from a QRgb drops the alpha and is opaque, so the result compares equal to the
// opaque colours the tests write out.
QColor at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// One appearance option and the two colours the window must resolve to under it.
struct Look {
    const char* appearance;
    QColor background;
    QColor card;
};

// Each appearance gets a folder, and with it a home, of its own. A failed ASSERT leaves the whole
// test, so a broken light run means the dark one isn't tried.
TEST(AppWindow, ScreenshotsShowTheTokensInBothAppearances) {
    const Look looks[] = {
        {"light", QColor(0xF8, 0xF8, 0xFB), QColor(Qt::white)},
        {"dark", QColor(0x1A, 0x1A, 0x40), QColor(0x26, 0x26, 0x54)},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.appearance);
        test::TempDir dir;
        std::string png = dir / "window.png";
        AppRun run = runApp(dir, {"--page", "tokens", "--screenshot", png, "--appearance", look.appearance});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(1200, 720));
        // Every third pixel in both directions is enough: 400 by 240 samples of the 1200 by 720
        // picture. An empty or single-coloured window would give a handful of colours, far below
        // the limit of 200.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 200u) << "the window drew its swatches, gradients and text";
        // The margin left of the cards is the window's background; the empty top-right corner of
        // the colours card is the card colour.
        EXPECT_EQ(at(image, 10, 400), look.background);
        // These points are fixed positions in the page's layout. Moving or resizing the cards
        // means choosing them again.
        EXPECT_EQ(at(image, 548, 166), look.card);
    }
}

// Without a session bus there is no portal to ask: the window is light, and nothing warns.
TEST(AppWindow, WithoutAPortalTheWindowIsLightAndQuiet) {
    test::TempDir dir;
    std::string png = dir / "window.png";
    // The address names a socket that doesn't exist, and because it comes through `extra` it
    // replaces any bus address of the surroundings. No --appearance is passed, so the app has to
    // settle on one by itself.
    AppRun run = runApp(dir, {"--page", "tokens", "--screenshot", png},
                        {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path() + "/no-bus"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    QImage image(QString::fromStdString(png));
    // White is the card colour that the light appearance shows at this same point; the dark one
    // would give (0x26, 0x26, 0x54).
    EXPECT_EQ(at(image, 548, 166), QColor(Qt::white));
}

// The item names the controls page must contain. The ending carries meaning: a name ending in
// ".disabled" is expected to be a disabled item, and all others, PanelCheckbox.locked among them,
// to be enabled.
const char* const controlSamples[] = {
    "PrimaryButtonStyle.rest",        "PrimaryButtonStyle.disabled",    "GlassButtonStyle.rest",
    "GlassButtonStyle.prominent",     "GlassButtonStyle.large",         "GlassButtonStyle.prominentLarge",
    "GlassButtonStyle.disabled",      "GlassIconButton.rest",           "GlassSquareButtonStyle.ring",
    "GlassLinkStyle.rest",            "GlassLinkStyle.disabled",        "QuietGlassButtonStyle.rest",
    "QuietGlassButtonStyle.disabled", "ResultTileBackground.plain",     "ResultTileBackground.highlighted",
    "CardFill.rest",                  "HeroHeader.rest",                "LightButtonStyle.rest",
    "LightButtonStyle.disabled",      "PanelButtonStyle.rest",          "PanelButtonStyle.disabled",
    "PanelLinkStyle.rest",            "PanelCheckbox.on",               "PanelCheckbox.off",
    "PanelCheckbox.mixed",            "PanelCheckbox.locked",
};

// Runs the page four times, once for each pairing of surface and appearance, and checks the tree
// for state and layout and the picture for the card's colour.
TEST(AppWindow, TheControlsPageDrawsInBothSurfacesAndAppearancesWithItsItemTree) {
    for (const char* surface : {"immersive", "standard"})
        for (const char* appearance : {"light", "dark"}) {
            SCOPED_TRACE(std::string(surface) + " " + appearance);
            test::TempDir dir;
            std::string png = dir / "controls.png", json = dir / "tree.json";
            AppRun run = runApp(dir, {"--page", "controls", "--surface", surface, "--appearance", appearance,
                                      "--screenshot", png, "--tree", json});
            ASSERT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(run.errors, "") << "no Qt warning";
            QImage image(QString::fromStdString(png));
            ASSERT_EQ(image.size(), QSize(1200, 720));

            auto tree = nlohmann::json::parse(test::readFile(json));
            // The map serves lookups by name and leaves out unnamed items; of items sharing a name
            // the last one stays. The list keeps every item, unnamed ones too, because its index
            // stands for the paint position.
            std::map<std::string, nlohmann::json> byName;
            std::vector<std::string> order;
            for (const auto& item : tree.at("items")) {
                std::string name = item.at("name");
                order.push_back(name);
                if (!name.empty()) byName[name] = item;
            }
            // Filled in the order of controlSamples, so that the same index names both a frame and
            // its sample in the messages below. The ASSERT before each insertion keeps the two in
            // step.
            std::vector<QRectF> samples;
            for (const char* name : controlSamples) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(byName.count(name));
                const auto& i = byName[name];
                samples.emplace_back(i.at("x").get<double>(), i.at("y").get<double>(), i.at("width").get<double>(),
                                     i.at("height").get<double>());
                const bool disabled = std::string(name).ends_with(".disabled");
                EXPECT_EQ(i.at("enabled").get<bool>(), !disabled);
                // Disabled controls fade to 0.45, with two exceptions that stay at full opacity:
                // PanelButtonStyle and PrimaryButtonStyle. GlassButtonStyle.disabled must thus
                // report 0.45, PrimaryButtonStyle.disabled 1.0.
                const bool dimmed = disabled && !std::string(name).starts_with("PanelButtonStyle") &&
                                    !std::string(name).starts_with("PrimaryButtonStyle");
                EXPECT_DOUBLE_EQ(i.at("opacity").get<double>(), dimmed ? 0.45 : 1.0);
            }
            // Samples stand at least 8 points apart.
            for (size_t a = 0; a < samples.size(); ++a)
                for (size_t b = a + 1; b < samples.size(); ++b) {
                    const QRectF& p = samples[a];
                    const QRectF& q = samples[b];
                    // The largest of the four signed distances between facing edges. With p from x
                    // 0 to 100 and q from 110 to 200 in the same row, q.left - p.right is 10 and
                    // the others are negative, so the gap is 10. Overlapping frames give a
                    // negative result, and neighbours need the distance in one direction only.
                    const double gap = std::max({q.left() - p.right(), p.left() - q.right(), q.top() - p.bottom(),
                                                 p.top() - q.bottom()});
                    EXPECT_GE(gap, 8) << controlSamples[a] << " and " << controlSamples[b];
                }
            // Paint order: the backdrop first, the samples over it.
            auto position = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
            // A name that isn't in the list gets the position one past its end, so a missing
            // backdrop fails this comparison too.
            EXPECT_LT(position("AreaBackground.page"), position("GlassButtonStyle.rest"));
            EXPECT_EQ(byName["GlassIconButton.rest"].value("accessible", ""), "Settings");
            EXPECT_EQ(byName["PrimaryButtonStyle.rest"].value("accessible", ""), "Continue");
            EXPECT_EQ(byName["title"].value("text", ""), "Cleanup");
            EXPECT_FALSE(byName["HeroHeader.rest"].contains("text")) << "text is for text items only";

            // The screen background draws only on the standard surface, and the card follows the
            // appearance there.
            const bool standard = std::string(surface) == "standard";
            // Asked with count, as looking the name up with brackets would add it to the map.
            EXPECT_EQ(byName.count("ScreenBackground.rest"), standard ? 1u : 0u);
            const auto& card = byName["CardFill.rest"];
            // Item coordinates serve directly as pixel positions here, since the picture has the
            // window's size. The point lies 90 to the right of and 80 below the card's top-left
            // corner.
            QColor cardCentre = at(image, static_cast<int>(card.at("x").get<double>() + 90),
                                   static_cast<int>(card.at("y").get<double>() + 80));
            if (standard) {
                EXPECT_EQ(cardCentre, std::string(appearance) == "dark" ? QColor(0x26, 0x26, 0x54) : QColor(Qt::white));
            } else {
                // Plain white has a lightness of 255, so a value under 200 shows that the backdrop
                // comes through.
                EXPECT_LT(cardCentre.lightness(), 200) << "translucent white over the backdrop";
            }
        }
}

// The parts of a tree entry that the layout tests compare; accessible and text are empty when the
// entry has none.
struct TreeItem {
    QRectF frame;
    double opacity;
    std::string accessible;
    std::string text;
};

// Reads a tree's content, not its file name, into a map. A missing name, position, size or opacity
// throws, which fails the test, while accessible and text may be absent. Items without a name are
// left out, and a repeated name keeps its last item.
std::map<std::string, TreeItem> namedItems(const std::string& json) {
    std::map<std::string, TreeItem> out;
    const auto tree = nlohmann::json::parse(json);
    for (const auto& item : tree.at("items")) {
        std::string name = item.at("name");
        if (name.empty()) continue;
        out[name] = {QRectF(item.at("x").get<double>(), item.at("y").get<double>(), item.at("width").get<double>(),
                            item.at("height").get<double>()),
                     item.at("opacity").get<double>(), item.value("accessible", ""), item.value("text", "")};
    }
    return out;
}

// The named items of a run of the app with `arguments`, which must draw the whole window without a
// word on standard error; none when it did not.
std::optional<std::map<std::string, TreeItem>> itemsOfRun(const std::vector<std::string>& arguments) {
    test::TempDir dir;
    std::string png = dir / "window.png", json = dir / "tree.json";
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--screenshot", png, "--tree", json});
    AppRun run = runApp(dir, all);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return nothing.
    // A warning or a wrong picture size is thus recorded as a failure, yet the items still come
    // back; only a bad exit status returns none.
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "") << "no Qt warning";
    if (run.status != 0) return std::nullopt;
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1200, 720));
    return namedItems(test::readFile(json));
}

// Samples stand at least 8 points apart.
void expectApart(std::map<std::string, TreeItem>& items, const std::vector<std::string>& samples) {
    // Every pair is compared once. The lookup adds an empty frame at the origin for an unknown
    // name, so callers first make sure that all samples are there.
    for (size_t a = 0; a < samples.size(); ++a)
        for (size_t b = a + 1; b < samples.size(); ++b) {
            const QRectF& p = items[samples[a]].frame;
            const QRectF& q = items[samples[b]].frame;
            const double gap = std::max({q.left() - p.right(), p.left() - q.right(), q.top() - p.bottom(), p.top() - q.bottom()});
            EXPECT_GE(gap, 8) << samples[a] << " and " << samples[b];
        }
}

// The page is drawn for two areas and for none, and the same sizes and positions must hold in
// each.
TEST(AppWindow, TheGlassPageShowsEverySampleInEachArea) {
    std::vector<std::string> samples = {"GlassEmblem.large", "FeatureTile.28",  "FeatureTile.54",   "FeatureTile.102",
                                        "FeatureRow.link",   "FeatureRow.plain", "ScanOrb.none",    "ScanOrb.fraction",
                                        "ScanOrb.turning",   "ScanOrb.disabled", "OrbSlot.floating"};
    // One emblem for each of these raw area names joins the fixed samples, so a new area has to be
    // added here to be covered.
    for (const char* raw : {"smartScan", "assistant", "cleanup", "protection", "speed", "applications", "files", "cloud",
                            "storageMap", "tools", "menuBar"})
        samples.push_back(std::string("GlassEmblem.") + raw);
    for (const char* area : {"cleanup", "protection", "none"}) {
        SCOPED_TRACE(area);
        test::TempDir dir;
        std::string png = dir / "glass.png", json = dir / "tree.json";
        AppRun run = runApp(dir, {"--page", "glass", "--area", area, "--screenshot", png, "--tree", json});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "") << "no Qt warning";
        ASSERT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1200, 720));
        auto items = namedItems(test::readFile(json));
        for (const auto& name : samples) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(items.count(name));
            const QRectF& f = items[name].frame;
            EXPECT_LE(f.bottom(), 720) << "on screen at the window's size";
            if (name.starts_with("GlassEmblem.") && name != "GlassEmblem.large") {
                // All emblems have the same proportions: 150 wide gives 129.75 high, and the large
                // one below, 330 wide, gives 330 * 0.865 = 285.45.
                EXPECT_EQ(f.size(), QSizeF(150, 150 * 0.865));
            }
            if (name.starts_with("ScanOrb.")) {
                EXPECT_EQ(f.size(), QSizeF(96, 96));
            }
            EXPECT_DOUBLE_EQ(items[name].opacity, name == "ScanOrb.disabled" ? 0.45 : 1.0);
        }
        EXPECT_EQ(items["GlassEmblem.large"].frame.size(), QSizeF(330, 285.45));
        expectApart(items, samples);
        // The orbs in one row, with 100 points below them that nothing else takes.
        const QRectF row = items["ScanOrb.none"].frame;
        for (const char* orb : {"ScanOrb.fraction", "ScanOrb.turning", "ScanOrb.disabled"}) {
            EXPECT_EQ(items[orb].frame.top(), row.top()) << orb;
            EXPECT_GT(items[orb].frame.left(), row.left()) << orb;
        }
        // The strip runs from the left edge of the first orb to the right edge of the disabled one
        // and reaches 100 points down from the row.
        const QRectF below(row.left(), row.bottom(), items["ScanOrb.disabled"].frame.right() - row.left(), 100);
        for (const auto& name : samples)
            if (!name.starts_with("ScanOrb.")) {
                EXPECT_FALSE(items[name].frame.intersects(below)) << name;
            }
        // The window's orb drawn where the page's slot stands, centred 16 above the bottom.
        ASSERT_TRUE(items.count("ScanOrb.floating"));
        // This orb isn't among the samples, so the spacing check doesn't hold it against the slot
        // it shares a place with. Its centre lies at y 704, which puts its lower part beyond the
        // window's edge.
        EXPECT_DOUBLE_EQ(items["ScanOrb.floating"].frame.center().y(), 720 - 16);
        EXPECT_DOUBLE_EQ(items["ScanOrb.floating"].frame.center().x(), items["OrbSlot.floating"].frame.center().x());
        EXPECT_EQ(items["ScanOrb.floating"].accessible, "Scan");
        EXPECT_EQ(items["ScanOrb.fraction"].accessible, "Clean");
        EXPECT_EQ(items["FeatureRow.plain"].accessible, "Duplicate files");
    }
}

// The fixed sizes below must not change with the surface or the appearance, so they are checked in
// all four runs.
TEST(AppWindow, TheComponentsPageShowsEverySampleOnBothSurfaces) {
    const std::vector<std::string> samples = {
        "TriStateCheckbox.on", "TriStateCheckbox.off", "TriStateCheckbox.mixed", "FileIcon.thumb", "FileIcon.folder",
        "FileIcon.text",       "FileIcon.missing",     "UsageBar.zero",          "UsageBar.part",  "UsageBar.over",
        "UsageBar.negative",   "Card.rest",            "LockNotice.fullDiskAccess", "LockNotice.administrator",
        "GlassField.empty",    "GlassField.focused",   "GlassTabs.glass",        "GlassTabs.segmented",
        "RelativeDate.seconds", "RelativeDate.hours",  "RelativeDate.days",      "FinderActions.reveal",
    };
    for (const char* surface : {"immersive", "standard"})
        for (const char* appearance : {"light", "dark"}) {
            SCOPED_TRACE(std::string(surface) + " " + appearance);
            auto run = itemsOfRun({"--page", "components", "--surface", surface, "--appearance", appearance});
            ASSERT_TRUE(run);
            auto& items = *run;
            for (const auto& name : samples) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(items.count(name));
                EXPECT_LE(items[name].frame.bottom(), 720) << "on screen at the window's size";
            }
            expectApart(items, samples);
            EXPECT_EQ(items["TriStateCheckbox.mixed"].accessible, "Caches, mixed");
            for (const char* icon : {"FileIcon.thumb", "FileIcon.folder"}) EXPECT_EQ(items[icon].frame.size(), QSizeF(42, 42));
            EXPECT_EQ(items["UsageBar.part"].frame.height(), 6);
            EXPECT_EQ(items["GlassField.empty"].frame.height(), 40);
            EXPECT_EQ(items["GlassTabs.glass"].frame.height(), 30);
        }
}

// Compares exact positions in a window of 1200 by 720; a change to the start screen's spacing has
// to be carried over to these numbers.
TEST(AppWindow, TheHeroPageDrawsEachAreasStartScreenOnBothSurfaces) {
    for (const char* raw : {"cleanup", "protection", "speed"})
        for (const char* surface : {"immersive", "standard"}) {
            SCOPED_TRACE(std::string(raw) + " " + surface);
            auto run = itemsOfRun({"--page", "hero", "--area", raw, "--surface", surface});
            ASSERT_TRUE(run);
            auto& items = *run;
            for (const char* name : {"GlassTabs.page", "HeroLayout.page", "emblem", "heroTitle", "heroSubtitle", "FeatureRow.0",
                                     "FeatureRow.1", "FeatureRow.2", "inlineOrb"}) {
                EXPECT_TRUE(items.count(name)) << name;
            }
            const auto shown = area::fromRawValue(raw);
            ASSERT_TRUE(shown);
            // The expected title comes from the area's own definition, so renaming an area needs
            // no change here.
            EXPECT_EQ(items["heroTitle"].text, area::title(*shown));
            EXPECT_EQ(items["emblem"].frame.center().x(), 300) << "the middle of the left half";
            EXPECT_EQ(items["heroTitle"].frame.left(), 602);
            EXPECT_EQ(items["inlineOrb"].accessible, "Scan");
            // The orb inside the page ends 28 above the window's bottom edge, at y 692.
            EXPECT_DOUBLE_EQ(items["inlineOrb"].frame.bottom(), 720 - 28);
            const bool immersive = std::string(surface) == "immersive";
            // On the standard surface the tabs are 10 points taller and the layout below starts 11
            // points lower, and only there a divider is drawn.
            EXPECT_EQ(items["GlassTabs.page"].frame.height(), immersive ? 30 : 40);
            EXPECT_EQ(items["HeroLayout.page"].frame.top(), immersive ? 46 : 57);
            EXPECT_EQ(items.count("divider"), immersive ? 0u : 1u);
            // The feature rows lie after the middle, one under another.
            EXPECT_LT(items["FeatureRow.0"].frame.bottom(), items["FeatureRow.1"].frame.top());
            EXPECT_GT(items["FeatureRow.2"].frame.left(), 600);
        }

    // With a floating orb of its own the page draws the orb at its bottom edge.
    auto run = itemsOfRun({"--page", "hero", "--floating-orb"});
    ASSERT_TRUE(run);
    auto& items = *run;
    ASSERT_TRUE(items.count("ScanOrb.floating"));
    EXPECT_DOUBLE_EQ(items["ScanOrb.floating"].frame.center().y(), 720 - 16);
    EXPECT_EQ(items["ScanOrb.floating"].accessible, "Scan");
    // The two orbs exclude each other: with the floating one the page must not show its inline one
    // as well.
    EXPECT_FALSE(items.count("inlineOrb"));
}

TEST(AppWindow, AnAreaAndASizeFromTheCommandLine) {
    test::TempDir dir;
    std::string png = dir / "small.png", json = dir / "tree.json";
    AppRun run = runApp(dir, {"--page", "controls", "--area", "none", "--size", "640x400", "--screenshot", png, "--tree", json});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(640, 400));
    auto tree = nlohmann::json::parse(test::readFile(json));
    int titles = 0;
    for (const auto& item : tree.at("items")) {
        if (item.at("name") != "title") continue;
        ++titles;
        // The fallback "?" tells a title whose text is empty, as wanted here, from one that
        // reports no text at all.
        EXPECT_EQ(item.value("text", "?"), "") << "outside any area";
    }
    // Without the count the loop would also pass on a tree that holds no title.
    EXPECT_EQ(titles, 1);
}

// Looks only at the exit status and the picture's size. The options come in the other order here,
// with --screenshot before --page.
TEST(AppWindow, TheFontsPageDraws) {
    test::TempDir dir;
    std::string png = dir / "fonts.png";
    AppRun run = runApp(dir, {"--screenshot", png, "--page", "fonts"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1200, 720));
}

// The exit status tells the two refusals apart: 1 after a warning, 3 on the software renderer. In
// both cases the error output must name the cause.
TEST(AppWindow, AScreenshotFailsAfterAWarningOrOnTheSoftwareRenderer) {
    test::TempDir dir;
    std::string png = dir / "window.png";
    // An unknown scene-graph backend is warned about and replaced by the default one.
    AppRun warned = runApp(dir, {"--screenshot", png}, {"QT_QUICK_BACKEND=nonexistent"});
    EXPECT_EQ(warned.status, 1) << warned.errors;
    EXPECT_NE(warned.errors.find("nonexistent"), std::string::npos);

    // Naming a platform makes runApp skip Xvfb and hand the name to Qt, whose offscreen platform
    // needs no display.
    AppRun software = runApp(dir, {"--screenshot", png, "--appearance", "light"}, {}, "offscreen");
    EXPECT_EQ(software.status, 3) << software.errors;
    EXPECT_NE(software.errors.find("software renderer"), std::string::npos);
}

// The texts of the visible items of a --tree file, in paint order.
std::vector<std::string> texts(const std::string& treeFile) {
    std::vector<std::string> out;
    const auto tree = nlohmann::json::parse(test::readFile(treeFile));
    for (const auto& item : tree.at("items"))
        if (item.contains("text")) out.push_back(item.at("text"));
    return out;
}

// Matches a whole text, not a part of one: "Clean" isn't found in "Cleanup".
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// All runs share one folder, so the picture and the tree are overwritten from run to run. The
// built-in sample is checked for two areas and for none, then a result file, a malformed one and a
// missing one.
TEST(AppWindow, TheResultsPageShowsTheSampleOrAResultFileAndRefusesABadOne) {
    test::TempDir dir;
    const std::string png = dir / "results.png", json = dir / "tree.json";
    struct Row {
        const char* area;
        std::vector<std::string> shows;
    } rows[] = {
        {"cleanup", {"Cleanup", "24.02 GB found to review.", "Review All", "12.6 GB of Duplicates found", "Allow Access"}},
        {"protection", {"Protection", "Duplicates: 5 items", "System Junk: 6 items", "1 place needs Full Disk Access"}},
        {"none", {"Start Over", "10.51 GB of System Junk found", "Review", "Clean"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.area);
        AppRun run = runApp(dir, {"--page", "results", "--area", r.area, "--log-services", "--screenshot", png, "--tree", json});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "") << "no Qt warning, and no service is called before the user acts";
        const auto shown = texts(json);
        for (const auto& t : r.shows) EXPECT_TRUE(has(shown, t)) << t;
    }

    const std::string file = dir / "one.json";
    test::writeFile(file, R"({"categories": [{"id": "logs", "title": "Old logs", "symbol": "doc", "explanation": "Logs.",
        "groups": [{"id": "g", "title": "", "items": [{"path": "/var/log/a.log", "title": "a.log", "bytes": 2000000,
        "safety": "safe", "privilege": "user"}]}]}]})");
    AppRun one = runApp(dir, {"--page", "results", "--result", file, "--screenshot", png, "--tree", json});
    ASSERT_EQ(one.status, 0) << one.errors;
    // Sizes are counted in decimal units: the single item of 2000000 bytes must read "2 MB", both
    // in the total and in its category.
    const auto shown = texts(json);
    EXPECT_TRUE(has(shown, "2 MB found to review."));
    EXPECT_TRUE(has(shown, "2 MB of Old logs found"));

    // The same file with one change, a word where the number of bytes belongs. The message has to
    // give the path to that very field, counted from 0, so that the reader of a long file can find
    // it.
    test::writeFile(file, R"({"categories": [{"id": "logs", "title": "Old logs", "symbol": "doc", "explanation": "Logs.",
        "groups": [{"id": "g", "title": "", "items": [{"path": "/var/log/a.log", "title": "a.log", "bytes": "many",
        "safety": "safe", "privilege": "user"}]}]}]})");
    AppRun bad = runApp(dir, {"--page", "results", "--result", file, "--screenshot", png});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errors.find("categories[0].groups[0].items[0].bytes"), std::string::npos) << bad.errors;
    // A file that isn't there ends with the same status as a malformed one; only the message,
    // which must name the file, differs.
    AppRun missing = runApp(dir, {"--page", "results", "--result", dir / "nowhere.json", "--screenshot", png});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("nowhere.json"), std::string::npos) << missing.errors;
}

TEST(AppWindow, TheReviewPageOpensTheSamplesReviewInTwoOrThreeColumns) {
    test::TempDir dir;
    const std::string png = dir / "review.png", json = dir / "tree.json";
    // The two widths get different layouts: three columns at 1200, two at 989.
    for (const char* size : {"1200x720", "989x720"}) {
        SCOPED_TRACE(size);
        AppRun run = runApp(dir, {"--page", "review", "--size", size, "--appearance", "dark", "--log-services",
                                  "--screenshot", png, "--tree", json});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "") << "no Qt warning, and no service is called before the user acts";
        const auto shown = texts(json);
        for (const char* t : {"Cleanup Review", "5 Items Selected", "4.8 GB", "User cache files", "WebKitCache"})
            EXPECT_TRUE(has(shown, t)) << t;
        // The part's own header in three columns, the area's with headings in two.
        EXPECT_EQ(has(shown, "16 items found, 24.02 GB in all."), std::string(size) == "989x720");
        // Comparing two truth values checks both ways at once: the heading must be there in the
        // narrow window and must be missing in the wide one.
        EXPECT_EQ(has(shown, "SYSTEM JUNK"), std::string(size) == "989x720");
    }
}

// The same home passes through three states: without a database, with two records, and with a
// damaged file. The order matters, as the first run has to find the home empty.
TEST(AppWindow, TheHistoryPageReadsTheDatabaseOnlyIfItIsThere) {
    test::TempDir dir;
    const std::string home = dir / "home", png = dir / "history.png", json = dir / "tree.json";
    test::makeDirs(home);

    AppRun none = runApp(dir, {"--page", "history", "--screenshot", png, "--tree", json}, {"HOME=" + home});
    ASSERT_EQ(none.status, 0) << none.errors;
    EXPECT_EQ(none.errors, "");
    EXPECT_TRUE(has(texts(json), "Nothing removed yet"));
    EXPECT_TRUE(has(texts(json), "Cleanup history"));
    EXPECT_FALSE(test::exists(home + "/Library")) << "nothing is created";

    {
        // The block closes the database before the app is started to read it.
        CleanerDatabase database(CleanerDatabase::defaultPath(Locations(home, "/", 0)));
        HistoryRecord r;
        r.area = Area::speed;
        r.title = "Maintenance";
        r.itemCount = 3;
        r.date = dateFromSeconds(1'700'000'000);
        database.append(r);
        // The record is reused, so the date carries over and both entries bear the same one. The
        // failed count and the bytes are set only for the second entry.
        r.area = Area::cleanup;
        r.title = "Caches";
        r.itemCount = 12;
        r.failedCount = 2;
        r.bytes = 1'500'000'000;
        database.append(r);
    }
    // With no area chosen the page lists the records of both areas under the plain heading
    // "History". The wording follows the area: cleanup's 12 items are "removed", speed's 3 are
    // "done".
    AppRun all = runApp(dir, {"--page", "history", "--area", "none", "--screenshot", png, "--tree", json}, {"HOME=" + home});
    ASSERT_EQ(all.status, 0) << all.errors;
    const auto shown = texts(json);
    for (const char* t : {"History", "Caches", "12 removed, 2 not", "1.5 GB", "Maintenance", "3 done", "Close"})
        EXPECT_TRUE(has(shown, t)) << t;
    // The expected date comes from the function in HistorySheet.h instead of a written-out text,
    // so the check doesn't depend on how dates are formatted.
    EXPECT_TRUE(has(shown, historySheet::dateText(dateFromSeconds(1'700'000'000))));

    // A file that is not a database reads as no history.
    test::writeFile(CleanerDatabase::defaultPath(Locations(home, "/", 0)), "not a database at all, just words");
    AppRun broken = runApp(dir, {"--page", "history", "--screenshot", png, "--tree", json}, {"HOME=" + home});
    ASSERT_EQ(broken.status, 0) << broken.errors;
    EXPECT_TRUE(has(texts(json), "Nothing removed yet"));
}

// Each case ends with status 2, apart from the 1 and 3 of failed screenshots. Offscreen is enough
// because the options are refused before the missing hardware renderer would matter.
TEST(AppWindow, BadOptionsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--appearance", "sepia"}, "--appearance takes light or dark"},
        {{"--screenshot"}, "--screenshot needs a file name"},
        {{"--page", "colours"}, "--page takes main, tokens, fonts, controls, glass, components, hero, results, history, flow, review, smartscan, cleanup or files"},
        {{"--tree", "t.json"}, "--tree needs --screenshot"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    test::TempDir dir;
    // The reason may stand anywhere in the error output. The case for --page lists all page names
    // in order, so a new page changes that text too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        AppRun run = runApp(dir, c.arguments, {}, "offscreen");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
}

// Starts the app without --page in two homes: one empty, and one where a plain file blocks the
// app's support folder.
TEST(AppWindow, StartingBuildsTheObjectGraphEvenWhenTheSupportFolderIsTakenAndAFreshHomeOnboards) {
    test::TempDir dir;
    const std::string png = dir / "start.png";
    const std::string fresh = dir / "fresh", taken = dir / "taken";
    const std::string support = "/Library/Application Support/Kiv Tidewell";
    test::makeDirs(fresh);
    test::makeDirs(taken + "/Library/Application Support");
    // With a file of that name in place the folder can't be created, so the database has nowhere
    // to go.
    test::writeFile(taken + support, "a file where the folder belongs");

    const std::string json = dir / "start.json";
    AppRun first = runApp(dir, {"--screenshot", png, "--tree", json}, {"HOME=" + fresh});
    ASSERT_EQ(first.status, 0) << first.errors << first.log;
    EXPECT_TRUE(test::exists(fresh + support + "/cleaner.sqlite"));
    // The 0 holds for a build that isn't a release; a release build of the app would fail here.
    EXPECT_NE(first.log.find("Started; release build: 0"), std::string::npos) << first.log;
    // A fresh home starts on the onboarding's welcome, with no sidebar beside it.
    const auto shown = texts(json);
    EXPECT_TRUE(has(shown, "Welcome to Kiv Tidewell"));
    EXPECT_TRUE(has(shown, "Continue"));
    EXPECT_FALSE(has(shown, "Smart Scan"));

    AppRun fallback = runApp(dir, {"--screenshot", png}, {"HOME=" + taken});
    // Losing the database must not stop the start: the app still exits normally and only its log
    // tells that the history is kept in memory.
    ASSERT_EQ(fallback.status, 0) << fallback.errors << fallback.log;
    EXPECT_NE(fallback.log.find("Database could not open, history kept in memory: "), std::string::npos) << fallback.log;
}

}  // namespace
}  // namespace kiv
