// What a tool call hands to its ability, and the text it makes of the answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "MCPServerKit/MCPServer.h"
#include "StandInAbilities.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::StandInAbilities;

// The text a tools/call reply carries, read back from the reply.
std::string calledText(const MCPServer& server, const std::string& tool, const std::string& arguments) {
    // The request is pasted together as text. `arguments` must already be valid JSON, and `tool`
    // goes in unescaped, so it can't hold a quote or backslash. The last two braces close `params`
    // and the message.
    const auto reply = server.handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                     R"(","arguments":)" + arguments + "}}");
    // The two early returns hand back a marked text instead of stopping, so the caller's
    // comparison fails and prints what the server did.
    if (!reply) return "(no reply)";
    const Json r = Json::parse(*reply);
    if (!r.contains("result")) return "(error) " + *reply;
    // A plain `EXPECT` records the failure and goes on. The `ASSERT` forms only work in functions
    // that return void, and this one returns the text.
    EXPECT_EQ(r["result"]["isError"], false);
    return r["result"]["content"][0]["text"].get<std::string>();
}

// `arguments` is JSON source text, because the test both splices it into a request and parses it
// for a direct call.
struct CallRow {
    const char* tool;
    const char* arguments;
    const char* call;  // the stand-in's text: which ability ran, with what
};

// Rows with `{}` pin the defaults: 100 MB, 10 entries, no folder, and `~` for explain_path.
// Fractions are cut towards zero (12.9 gives 12, -12.9 gives -12), booleans count as 1 and 0, and
// numbers beyond 64 bits stop at the nearest end of the range, so 1e30 gives 9223372036854775807.
// Strings, null, arrays and objects in place of a number fall back to the default, and so does a
// key in the wrong case such as `Limit`. An empty path stays an empty string, distinct from none.
// junk_summary has no row because its text gets an extra line, which the next test covers.
const CallRow calls[] = {
    {"disk_space", "{}", "diskSpace()"},
    {"mac_profile", "{}", "macProfile()"},
    {"mac_health", "{}", "health()"},
    {"memory_usage", "{}", "memory()"},
    {"large_files", "{}", "largeFiles(minimumMB: 100, limit: 10)"},
    {"recent_downloads", "{}", "downloads(limit: 10)"},
    {"folder_sizes", "{}", "storage(of: none)"},
    {"explain_path", "{}", "explain(\"~\")"},
    {"recent_cleanups", "{}", "recentChanges(limit: 10)"},
    // Integers as read; the abilities apply the bounds.
    {"large_files", R"({"limit":500})", "largeFiles(minimumMB: 100, limit: 500)"},
    {"large_files", R"({"limit":0})", "largeFiles(minimumMB: 100, limit: 0)"},
    {"large_files", R"({"limit":-3})", "largeFiles(minimumMB: 100, limit: -3)"},
    {"large_files", R"({"limit":"12"})", "largeFiles(minimumMB: 100, limit: 10)"},
    {"large_files", R"({"limit":12.9})", "largeFiles(minimumMB: 100, limit: 12)"},
    {"large_files", R"({"limit":-12.9})", "largeFiles(minimumMB: 100, limit: -12)"},
    {"large_files", R"({"limit":true})", "largeFiles(minimumMB: 100, limit: 1)"},
    {"large_files", R"({"limit":false})", "largeFiles(minimumMB: 100, limit: 0)"},
    {"large_files", R"({"limit":1e30})", "largeFiles(minimumMB: 100, limit: 9223372036854775807)"},
    {"large_files", R"({"limit":-1e30})", "largeFiles(minimumMB: 100, limit: -9223372036854775808)"},
    {"large_files", R"({"limit":9223372036854775808})", "largeFiles(minimumMB: 100, limit: 9223372036854775807)"},
    {"large_files", R"({"limit":-9223372036854775808})", "largeFiles(minimumMB: 100, limit: -9223372036854775808)"},
    {"large_files", R"({"limit":null})", "largeFiles(minimumMB: 100, limit: 10)"},
    {"large_files", R"({"limit":[5]})", "largeFiles(minimumMB: 100, limit: 10)"},
    {"large_files", R"({"limit":{"value":5}})", "largeFiles(minimumMB: 100, limit: 10)"},
    {"large_files", R"({"minimum_mb":0})", "largeFiles(minimumMB: 0, limit: 10)"},
    {"large_files", R"({"minimum_mb":4611686018427387904,"limit":3})", "largeFiles(minimumMB: 4611686018427387904, limit: 3)"},
    {"large_files", R"({"Limit":3,"extra":1})", "largeFiles(minimumMB: 100, limit: 10)"},
    {"recent_downloads", R"({"limit":7.99})", "downloads(limit: 7)"},
    {"recent_cleanups", R"({"limit":true})", "recentChanges(limit: 1)"},
    // Paths only as strings, passed on unchanged.
    {"folder_sizes", R"({"path":5})", "storage(of: none)"},
    {"folder_sizes", R"({"path":null})", "storage(of: none)"},
    {"folder_sizes", R"({"path":" ~/Library/ "})", "storage(of: \" ~/Library/ \")"},
    {"folder_sizes", R"({"path":""})", "storage(of: \"\")"},
    {"explain_path", R"({"path":["~"]})", "explain(\"~\")"},
    {"explain_path", R"({"path":"/Library/Caches"})", "explain(\"/Library/Caches\")"},
};

// Runs each row through both entrances to the server, since they must agree on how arguments are
// read.
TEST(ToolCallTest, ArgumentsReachTheirAbilityAsReadWithTheirDefaults) {
    const MCPServer server(std::make_shared<StandInAbilities>(), test::serverVersion);
    for (const auto& row : calls) {
        SCOPED_TRACE(std::string(row.tool) + " " + row.arguments);
        EXPECT_EQ(calledText(server, row.tool, row.arguments), row.call);
        // The direct call skips the JSON-RPC envelope. Getting the same text as above shows that
        // wrapping and unwrapping the reply changes nothing in it.
        EXPECT_EQ(server.callTool(row.tool, Json::parse(row.arguments)), row.call);
    }
}

TEST(ToolCallTest, AnActionAddsTheLineNamingItsAreaAndOnlyThen) {
    // The expected titles are spelled out here because they are what the user reads and can differ
    // from the enumerator: `Area::applications` shows as "Apps".
    const std::pair<Area, const char*> titles[] = {
        {Area::smartScan, "Smart Scan"}, {Area::assistant, "Assistant"}, {Area::cleanup, "Cleanup"},
        {Area::protection, "Protection"}, {Area::speed, "Speed"},         {Area::applications, "Apps"},
        {Area::files, "Files"},          {Area::cloud, "Cloud"},          {Area::storageMap, "Storage Map"},
        {Area::tools, "Tools"},          {Area::menuBar, "Menu Bar"},
    };
    auto abilities = std::make_shared<StandInAbilities>();
    const MCPServer server(abilities, test::serverVersion);
    for (const auto& [area, title] : titles) {
        SCOPED_TRACE(title);
        // The answer's own line break must survive, then comes one blank line and the action line.
        // For `Area::cleanup` the text ends "open Kiv Tidewell › Cleanup: Do this." The action's
        // first string, "Not shown", must not turn up anywhere, which the exact comparison proves.
        abilities->healthAnswer = AbilityAnswer{"Grade B.\nTwo checks.", SuggestedAction{"Not shown", "Do this.", area}};
        EXPECT_EQ(calledText(server, "mac_health", "{}"),
                  std::string("Grade B.\nTwo checks.\n\nTo act on this, open Kiv Tidewell \u203A ") + title + ": Do this.");
    }
    // Without an action the text stands alone, with no trailing blank line. This scripted answer
    // stays in place for the loop below, so mac_health carries no action there either.
    abilities->healthAnswer = AbilityAnswer{"Grade A.", std::nullopt};
    EXPECT_EQ(calledText(server, "mac_health", "{}"), "Grade A.");

    // Of the stand-ins only the junk answer carries an action; no other tool adds the line.
    for (const auto& tool : MCPServer::tools()) {
        SCOPED_TRACE(tool.name);
        const bool hasLine = calledText(server, tool.name, "{}").find("To act on this") != std::string::npos;
        // Comparing two booleans checks both directions: junk_summary must have the line, and a
        // tool with any other name must not.
        EXPECT_EQ(hasLine, tool.name == "junk_summary");
    }
    EXPECT_EQ(calledText(server, "junk_summary", "{}"),
              "junk()\n\nTo act on this, open Kiv Tidewell \u203A Cleanup: Nothing is removed until you press Clean.");
}

TEST(ToolCallTest, TheRealAbilitiesAnswerThroughTheServer) {
    test::TempDir home("kiv-mcp-home");
    // Both empty scans below share this counter, so the final check of 1 means that the four tool
    // calls together ran an empty scan exactly once.
    int scans = 0;
    const auto emptyScan = [&](const ScanContext&) {
        ++scans;
        return ScanResult{};
    };
    // The scans and health inputs are passed in as functions, so nothing here depends on the
    // machine's real contents. The lambdas hold `home` and `scans` by reference, which works
    // because both are declared first and so outlive `abilities` and `server`.
    MacAbilities abilities(
        home.path(), [&] { return ScanContext{Locations(home.path(), "/", ::getuid())}; }, emptyScan, emptyScan,
        [](const ScanContext&) -> ScanResult { throw std::runtime_error("the folder went away"); },
        [] { return HealthInputs{}; });
    const MCPServer server(abilities, "1.2.3");
    EXPECT_EQ(calledText(server, "recent_cleanups", "{}"), "History is not available.");
    // The answer repeats the path as the caller wrote it, with `~` and not the temporary home's
    // full path.
    EXPECT_EQ(calledText(server, "explain_path", R"({"path":"~/nothing-here"})"), "There is nothing at ~/nothing-here.");
    EXPECT_EQ(calledText(server, "junk_summary", "{}"), "No junk to clean right now.");
    // `rfind` from position 0 tests for a prefix, so whatever follows the message is left open.
    // The exception from the scan comes back as ordinary text: `calledText` also expects `isError`
    // to be false.
    EXPECT_EQ(calledText(server, "recent_downloads", "{}").rfind("The search stopped: the folder went away", 0), 0u);
    EXPECT_EQ(scans, 1);
    // This request has no `jsonrpc` member and still gets a reply, which carries the version given
    // to the constructor.
    EXPECT_NE(server.handle(R"({"id":1,"method":"initialize"})")->find(R"("version":"1.2.3")"), std::string::npos);
}

}  // namespace
}  // namespace kiv
