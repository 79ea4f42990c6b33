// Launch items listed and changed with a recording launchctl and administrator runner; the user's
// own agents go to the fixture home's Trash through the removal gate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "EngineFixture.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {
namespace {

using platform::PropertyList;
using Dict = PropertyList::Dictionary;
using Scope = LaunchItem::Scope;
using Runs = std::vector<std::vector<std::string>>;
using test::SpeedFixture;

// Property lists are written under a fixture root, the engine lists or changes the items, and the
// outcomes are compared with what the recording launchctl and administrator were asked to do. A
// user's own agents go through launchctl and, when removed, the Trash; items for all users go to
// the administrator in one request. Answers must be set before the engine call, since the
// recorders reply during it. The last two tests use no recorder for launchctl and deal with real
// process starts.
std::string plist(const std::string& path, const std::string& label) {
    return test::writeFile(path, PropertyList(Dict{{"Label", label}}).toXML());
}

// The other fields keep their defaults, so change() has to decide from label, path and scope
// alone.
LaunchItem itemOf(std::string label, std::string plistPath, Scope scope) {
    LaunchItem item;
    item.label = std::move(label);
    item.plistPath = std::move(plistPath);
    item.scope = scope;
    return item;
}

// A bundle with just an identifier, which is enough for the engine to match an agent to its app:
// com.example.app10.helper belongs to "App 10".
void app(const std::string& bundle, const std::string& bundleID) {
    test::writeFile(bundle + "/Contents/Info.plist", PropertyList(Dict{{"CFBundleIdentifier", bundleID}}).toXML());
}

TEST(LaunchItems, SortedByOwnerOrLabelAsTheFinderSortsWithLaunchdsDisabledLabels) {
    SpeedFixture f;
    // The names are chosen for their numbers: compared character by character "App 10" would come
    // before "App 9", while the Finder's order puts 9 first.
    app(f.root + "/Applications/App 10.app", "com.example.app10");
    app(f.root + "/Applications/App 9.app", "com.example.app9");
    const std::string agents = f.home + "/Library/LaunchAgents";
    plist(agents + "/ten.plist", "com.example.app10.helper");
    plist(agents + "/nine.plist", "com.example.app9.helper");
    plist(agents + "/zebra.plist", "zebra.agent");
    // This label and zebra.agent match no app, so they are sorted by the label itself, among the
    // owners' names: Aardvark, App 9, App 10, zebra.
    plist(f.root + "/Library/LaunchDaemons/aardvark.plist", "Aardvark.daemon");
    // The key is the whole command joined with spaces, so the two domains can get different
    // answers. Both "=> disabled" and "=> true" mean off, and "=> enabled" leaves the item on.
    f.launchctl->answers["print-disabled gui/" + std::to_string(f.uid)] = Shell::Output(
        0, "disabled services = {\n\t\"com.example.app9.helper\" => disabled\n\t\"zebra.agent\" => enabled\n}");
    // Read whatever the status.
    f.launchctl->answers["print-disabled system"] = Shell::Output(1, "\"Aardvark.daemon\" => true");

    auto items = f.engine().launchItems(f.context());
    std::vector<std::string> labels;
    // The suffix puts the disabled state into the label, so one comparison covers both order and
    // state.
    for (const auto& item : items) labels.push_back(item.label + (item.isDisabled ? " (off)" : ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Aardvark.daemon (off)", "com.example.app9.helper (off)",
                                                "com.example.app10.helper", "zebra.agent"}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].ownerName, "App 9");
    EXPECT_EQ(items[2].ownerName, "App 10");
    // One query for the user's domain and one for the system's, in that order, however many items
    // are listed.
    EXPECT_EQ(f.launchctl->runs, (Runs{{"print-disabled", "gui/" + std::to_string(f.uid)}, {"print-disabled", "system"}}));
}

TEST(LaunchItems, UsersOwnAgentsChangeInTheAppWithLaunchctl) {
    const std::string label = "com.example.agent";
    // Each row's answers are keyed by the launchctl verb, and a verb without an entry succeeds.
    // Only the disable or enable run decides the outcome: a bootout with status 3 or a bootstrap
    // with status 5 still counts as done. A refusal passes on launchctl's own text, or "launchctl
    // refused." when there is none.
    struct Case {
        std::string name;
        LaunchItemAction action;
        std::map<std::string, Shell::Output> answers;
        std::string folder;  // below the home's LaunchAgents
        // Order counts here: disabling unloads the item first, while enabling lifts the block
        // before it loads the item. Both runs are made even if one of them fails.
        Runs runs;           // "<plist>", "<domain>" and "<service>" stand for the item's own
        ItemOutcome outcome;
    } cases[] = {
        {"disable, not loaded", LaunchItemAction::disable, {{"bootout", {3, "Boot-out failed: 3: No such process"}}}, "",
         {{"bootout", "<domain>", "<plist>"}, {"disable", "<service>"}}, ItemOutcome::removed(0)},
        {"disable refused with a message", LaunchItemAction::disable, {{"disable", {1, "Not privileged to disable."}}}, "",
         {{"bootout", "<domain>", "<plist>"}, {"disable", "<service>"}}, ItemOutcome::failed("Not privileged to disable.")},
        {"disable refused silently", LaunchItemAction::disable, {{"disable", {1, ""}}}, "",
         {{"bootout", "<domain>", "<plist>"}, {"disable", "<service>"}}, ItemOutcome::failed("launchctl refused.")},
        {"enable, bootstrap failing", LaunchItemAction::enable, {{"bootstrap", {5, "Bootstrap failed: 5"}}}, "",
         {{"enable", "<service>"}, {"bootstrap", "<domain>", "<plist>"}}, ItemOutcome::removed(0)},
        {"enable refused", LaunchItemAction::enable, {{"enable", {113, "Could not find service"}}}, "",
         {{"enable", "<service>"}, {"bootstrap", "<domain>", "<plist>"}}, ItemOutcome::failed("Could not find service")},
        {"in a subfolder", LaunchItemAction::disable, {}, "/nested", {},
         ItemOutcome::skipped("It is not in your login items folder.")},
    };
    for (const auto& c : cases) {
        SpeedFixture f;
        f.launchctl->answers = c.answers;
        const std::string path = plist(f.home + "/Library/LaunchAgents" + c.folder + "/agent.plist", label);
        const std::string domain = "gui/" + std::to_string(f.uid);
        Runs expected = c.runs;
        // The placeholders are filled in now because the temporary path and the user ID are known
        // only at run time. With user ID 501 the service becomes gui/501/com.example.agent.
        for (auto& run : expected)
            for (auto& a : run) a = a == "<plist>" ? path : a == "<domain>" ? domain : a == "<service>" ? domain + "/" + label : a;
        // In the subfolder row the file does exist below LaunchAgents, but one level too deep, so
        // it is skipped before launchctl is run.
        EXPECT_EQ(f.engine().change(itemOf(label, path, Scope::user), c.action, f.context()), c.outcome) << c.name;
        EXPECT_EQ(f.launchctl->runs, expected) << c.name;
        EXPECT_TRUE(f.administrator->requests.empty()) << c.name;
        // Disabling and enabling change launchd's state only, so the property list has to remain.
        EXPECT_TRUE(test::exists(path)) << c.name;
    }
}

TEST(LaunchItems, RemovingAUsersAgentMovesItToTheTrashThroughTheGate) {
    SpeedFixture f;
    const std::string path = plist(f.home + "/Library/LaunchAgents/com.example.agent.plist", "com.example.agent");
    // Read before the change, because afterwards the file is at another path.
    const std::string contents = test::readFile(path);
    auto outcome = f.engine().change(itemOf("com.example.agent", path, Scope::user), LaunchItemAction::remove, f.context());
    EXPECT_TRUE(outcome.isRemoved()) << outcome.text();
    EXPECT_FALSE(test::exists(path));
    EXPECT_EQ(test::readFile(f.home + "/.Trash/com.example.agent.plist"), contents);
    const std::string domain = "gui/" + std::to_string(f.uid);
    // Removal unloads the item but leaves no disable behind, so the same label could be loaded
    // again later.
    EXPECT_EQ(f.launchctl->runs, (Runs{{"bootout", domain, path}}));

    // Gone by the time launchd has let go of it.
    const std::string other = plist(f.home + "/Library/LaunchAgents/com.example.other.plist", "com.example.other");
    // The hook runs inside the bootout, so the file is there when change() starts and gone when
    // the move is tried. That counts as skipped, not failed.
    f.launchctl->onRun = [&](const std::vector<std::string>&) { std::remove(other.c_str()); };
    EXPECT_EQ(f.engine().change(itemOf("com.example.other", other, Scope::user), LaunchItemAction::remove, f.context()),
              ItemOutcome::skipped("It is no longer there."));

    // A link in place of the list is refused by the gate and left where it is.
    const std::string link = f.home + "/Library/LaunchAgents/com.example.link.plist";
    ASSERT_EQ(symlink(contents.c_str(), link.c_str()), 0);
    // Without this reset the earlier hook would still run during the next removal.
    f.launchctl->onRun = nullptr;
    auto refused = f.engine().change(itemOf("com.example.link", link, Scope::user), LaunchItemAction::remove, f.context());
    EXPECT_TRUE(refused.isSkipped()) << refused.text();
    EXPECT_TRUE(test::exists(link));
}

TEST(LaunchItems, ItemsForAllUsersGoToTheRootToolOneRequestEach) {
    const std::string daemon = "/Library/LaunchDaemons/com.example.daemon.plist";
    // Rows with asked set to false must be turned down before the administrator is reached. The
    // Apple label is refused in the user's scope too, so the label is tested ahead of the scope.
    struct Case {
        std::string name;
        LaunchItem item;
        bool withRunner = true;
        // Replaces the recorder's default reply. The engine takes the first result only: {3,
        // false} followed by {0, true} is a failure. An empty list is a failure as well, and a
        // reported 4096 bytes still gives removed(0).
        std::function<PrivilegedResponse(const PrivilegedRequest&)> answer;
        // Thrown while the administrator runs. A cancelled prompt becomes a skip, and the other
        // errors become failures with their own text.
        std::function<void()> fail;
        ItemOutcome outcome;
        // True unless a row says otherwise, so a new row expects one request by default.
        bool asked = true;
    } cases[] = {
        {"Apple's, whatever its scope", itemOf("com.apple.example", daemon, Scope::system), true, nullptr, nullptr,
         ItemOutcome::skipped("It belongs to macOS."), false},
        {"Apple's own agent of the user", itemOf("com.apple.example", "/x/com.apple.example.plist", Scope::user), true,
         nullptr, nullptr, ItemOutcome::skipped("It belongs to macOS."), false},
        {"inside an app", itemOf("com.example.helper", "/Applications/A.app/Contents/Library/LaunchAgents/h.plist",
                                 Scope::insideApp),
         true, nullptr, nullptr, ItemOutcome::skipped("Change it in System Settings \u2192 General \u2192 Login Items."),
         false},
        {"no runner", itemOf("com.example.daemon", daemon, Scope::system), false, nullptr, nullptr,
         ItemOutcome::skipped("Administrator rights are needed."), false},
        {"done, its byte count not used", itemOf("com.example.daemon", daemon, Scope::system), true,
         [](const PrivilegedRequest&) { return PrivilegedResponse({{0, true, 4096, ""}}); }, nullptr,
         ItemOutcome::removed(0)},
        {"no result", itemOf("com.example.agent", "/Library/LaunchAgents/a.plist", Scope::allUsers), true,
         [](const PrivilegedRequest&) { return PrivilegedResponse(); }, nullptr,
         ItemOutcome::failed("No answer from the administrator tool.")},
        {"the first result alone decides", itemOf("com.example.daemon", daemon, Scope::system), true,
         [](const PrivilegedRequest&) { return PrivilegedResponse({{3, false, 0, ""}, {0, true, 0, ""}}); }, nullptr,
         ItemOutcome::failed("It did not change.")},
        {"refused by the tool", itemOf("com.example.daemon", daemon, Scope::system), true,
         [](const PrivilegedRequest&) { return PrivilegedResponse({{0, false, 0, "launchd refused (code 113)."}}); },
         nullptr, ItemOutcome::failed("launchd refused (code 113).")},
        {"prompt dismissed", itemOf("com.example.daemon", daemon, Scope::system), true, nullptr,
         [] { throw PrivilegedError::cancelled(); }, ItemOutcome::skipped("Cancelled.")},
        {"tool too large", itemOf("com.example.daemon", daemon, Scope::system), true, nullptr,
         [] { throw PrivilegedError::tooLarge(); },
         ItemOutcome::failed("Too many items for one administrator task. Clean fewer items at once.")},
        {"another error", itemOf("com.example.daemon", daemon, Scope::system), true, nullptr,
         [] { throw std::runtime_error("The pipe broke."); }, ItemOutcome::failed("The pipe broke.")},
    };
    for (const auto& c : cases) {
        SpeedFixture f;
        f.administrator->answer = c.answer;
        f.administrator->fail = c.fail;
        // Without the runner the engine gets a null administrator, which must lead to a skip and
        // not to a call.
        EXPECT_EQ(f.engine(c.withRunner).change(c.item, LaunchItemAction::disable, f.context()), c.outcome) << c.name;
        // Items outside the user's scope must not be tried with the app's own launchctl, not even
        // when there is no administrator.
        EXPECT_TRUE(f.launchctl->runs.empty()) << c.name;
        if (!c.asked) {
            EXPECT_TRUE(f.administrator->requests.empty()) << c.name;
            continue;
        }
        // The recorder stores the request before it throws, so the cancelled and failing rows
        // count one too. ASSERT is needed because the next checks index the first element.
        ASSERT_EQ(f.administrator->requests.size(), 1u) << c.name;
        EXPECT_EQ(f.administrator->requests[0],
                  PrivilegedRequest(f.uid, {PrivilegedOperation::LaunchItem{c.item.label, c.item.plistPath,
                                                                            LaunchItemAction::disable}}))
            << c.name;
        EXPECT_EQ(f.administrator->prompts[0], PerformanceEngine::launchItemPrompt);
    }
}

TEST(LaunchItems, LaunchctlIsStartedWithTheAppsEnvironmentAndItsOutputJoined) {
    // The expected text is that of a program that could not be started, which a machine with the
    // real tool cannot give.
    if (test::exists(std::string(PerformanceEngine::launchctlPath))) GTEST_SKIP() << "this machine has a launchctl";
    auto out = PerformanceEngine::launchctl({"print-disabled", "system"});
    EXPECT_EQ(out, Shell::Output(-1, "The file \u201claunchctl\u201d couldn\u2019t be opened because there is no such file."));

    // So disabling a user's agent fails with that text, and removing it still works.
    SpeedFixture f;
    // No launchctl function is passed, so the engine falls back on its own, which fails here as it
    // did just above.
    PerformanceEngine engine(nullptr, f.gate());
    const std::string path = plist(f.home + "/Library/LaunchAgents/a.plist", "com.example.a");
    EXPECT_EQ(engine.change(itemOf("com.example.a", path, Scope::user), LaunchItemAction::disable, f.context()),
              ItemOutcome::failed(out.text));
    // The bootout fails here too, but its result does not hold back the move to the Trash.
    EXPECT_TRUE(engine.change(itemOf("com.example.a", path, Scope::user), LaunchItemAction::remove, f.context()).isRemoved());
    // Listing also copes with a launchctl that cannot start: it finds no items left and does not
    // throw.
    EXPECT_TRUE(engine.launchItems(f.context()).empty());
}

TEST(LaunchItems, ToolRunsPassTheEnvironmentOnAndTrimTheJoinedOutput) {
    ::setenv("KIV_PROBE", "from the app", 1);
    // In the first row both streams end up in one text, without the outer spaces and newlines, and
    // the exit code is kept. Output that is not valid UTF-8 gives an empty text while the status
    // stays 0. A process ended by a signal reports the signal's number, here 9.
    struct Case {
        std::string script;
        Shell::Output out;
    } cases[] = {
        {"printf '  %s\\n' \"$KIV_PROBE\"; printf 'err\\n\\n' >&2; exit 3", {3, "from the app\nerr"}},
        {"printf '\\377\\376'", {0, ""}},
        {"kill -9 $$", {9, ""}},
    };
    // The variable was set in this process, so the shell sees it only if the environment is handed
    // on.
    for (const auto& c : cases) EXPECT_EQ(PerformanceEngine::runTool("/bin/sh", {"-c", c.script}), c.out) << c.script;
    ::unsetenv("KIV_PROBE");
}

}  // namespace
}  // namespace kiv
