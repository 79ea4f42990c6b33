// One line in, one reply line out: every kind of line a client may send, each answered alike by
// handle() and by the loop over a pipe, with the replies compared as exact text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ServerPipes.h"
#include "StandInAbilities.h"

namespace kiv {
namespace {

using test::StandInAbilities;

// Sends a table of request lines to MCPServer twice, straight to handle() and through the loop
// with test::exchange(), and expects the same reply text both ways. The functions ahead of the
// table build those replies from error() and result(), so a row spells out just what is special
// about it. parseError has to stay above rows, because globals of one source file are initialised
// in order and rows copies it. MessageTest replaces one answer of the abilities to bring in bytes
// that aren't UTF-8. The tool list is compared separately, with a parsed JSON document.
const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

// The id is JSON text, so a string id brings its own quotes: error("\"a\"", ...) for the id "a".
// The message is inserted without escaping and must not need any. Members stand in byte order,
// which puts "error" ahead of "id" and "code" ahead of "message".
std::string error(const std::string& id, int code, const std::string& message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" + message + R"("},"id":)" + id +
           R"(,"jsonrpc":"2.0"})";
}
// Expected when the object has an id but no method that is a string, as in {"id":7} or with
// "method":["ping"]. Without an id the same mistake gets no reply.
std::string invalidRequest(const std::string& id) { return error(id, -32600, "Invalid request"); }
// Method names are compared with their case, so PING lands here. So does notifications/initialized
// once it carries an id, because the sender then waits for an answer.
std::string methodNotFound(const std::string& id) { return error(id, -32601, "Method not found"); }
// The code is the one JSON-RPC has for invalid params. It covers params that are missing or an
// array, a name that is missing or a number, and names that differ from the catalogue by case or a
// trailing space.
std::string unknownTool(const std::string& id) { return error(id, -32602, "Unknown tool"); }
// The value is finished JSON and goes in unchanged. Here "id" comes first and "result" last,
// unlike in error(), where the byte order puts "error" in front.
std::string result(const std::string& id, const std::string& value) {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + value + "}";
}
// A ping is answered with an empty object, so these rows show how the id travels: pong("2.5")
// expects {"id":2.5,"jsonrpc":"2.0","result":{}}.
std::string pong(const std::string& id) { return result(id, "{}"); }
// `text` as it stands in the reply's JSON, quotes and escapes included.
std::string toolText(const std::string& id, const std::string& text) {
    return result(id, R"({"content":[{"text":)" + text + R"(,"type":"text"}],"isError":false})");
}
// The version is the one the server answers with, not the one requested. 2024-11-05, 2025-03-26
// and 2025-06-18 come back as asked. An unknown 2099-01-01, a trailing space, a number or missing
// params all lead to 2025-06-18 rather than to an error.
std::string initialized(const std::string& id, const std::string& version) {
    // The 9.9 near the end has to agree with test::serverVersion, which MessageTest passes to the
    // server.
    return result(id, R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"Read-only tools about this )"
                      R"(Mac's storage, junk, memory and health. Nothing is removed: suggest the person reviews )"
                      R"(cleanups in Kiv Tidewell.","protocolVersion":")" +
                          version + R"(","serverInfo":{"name":"kiv-tidewell","title":"Kiv Tidewell","version":"9.9"}})");
}
// The params are pasted in as they are, so a row can pass an array such as [] or a string with a
// broken UTF-8 byte.
std::string call(const std::string& id, const std::string& params) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":)" + params + "}";
}
// An "id" holding `arrays` nested arrays, inside the request object.
std::string nestedID(int arrays) {
    // The request object counts as a level too. With 511 arrays the depth is 512 and the ping is
    // answered with the whole id sent back; with 512 arrays it is 513 and the line is a parse
    // error. So the bound lies at 512 levels.
    return R"({"method":"ping","id":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

struct Row {
    // Without a line feed of its own, which the test adds for the loop. The row "\r\n" therefore
    // reaches the loop as a return and two line feeds, still nothing but empty lines.
    std::string line;
    // No value means that nothing at all is sent back, as for empty lines and for objects without
    // an id.
    std::optional<std::string> reply;
};

// A parse error has a null id even if the line shows one: 1e400 is too large for a double, so the
// whole line is refused. Three blanks are an error too, while an empty line is silent. Ids keep
// their value, up to 18446744073709551615, the largest unsigned 64-bit number, but an object's
// members return sorted: {"b":...,"a":...} starts with "a". A stray 0xff byte is refused between
// tokens, yet inside a string it becomes U+FFFD, the bytes EF BF BD. Arguments that are no object
// are ignored, so "limit=5" leaves large_files at 100 and 10.
const Row rows[] = {
    // Lines that are no JSON object.
    {"", std::nullopt},
    {"\r\n", std::nullopt},
    {"   ", parseError},
    {"[]", parseError},
    {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", parseError},
    {"7", parseError},
    {R"("ping")", parseError},
    {"true", parseError},
    {"null", parseError},
    {"{", parseError},
    {R"({"id":1,"method":"ping"} {})", parseError},
    {R"({"id":1e400,"method":"ping"})", parseError},
    {"{\"id\":1,\"method\":\"ping\"\xff}", parseError},
    // Nested deeper than any reader accepts, and just within the bound.
    {nestedID(100000), parseError},
    {nestedID(512), parseError},
    {nestedID(511), pong(std::string(511, '[') + std::string(511, ']'))},

    // No method, or no id.
    {R"({"id":7})", R"({"error":{"code":-32600,"message":"Invalid request"},"id":7,"jsonrpc":"2.0"})"},
    {R"({"id":"a","method":["ping"]})", invalidRequest(R"("a")")},
    {R"({"id":null,"method":null})", invalidRequest("null")},
    {R"({"jsonrpc":"2.0"})", std::nullopt},
    {R"({"method":"ping"})", std::nullopt},
    {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
    {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})", std::nullopt},
    {R"({"method":"tools/call","params":{"name":"junk_summary"}})", std::nullopt},

    // Ids come back as they came.
    {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
    {R"({"id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
    {R"({"id":-5,"method":"ping"})", pong("-5")},
    {R"({"id":2.5,"method":"ping"})", pong("2.5")},
    {R"({"id":9223372036854775808,"method":"ping"})", pong("9223372036854775808")},
    {R"({"id":18446744073709551615,"method":"ping"})", pong("18446744073709551615")},
    {R"({"id":"abc","method":"ping"})", pong(R"("abc")")},
    {R"({"id":"","method":"ping"})", pong(R"("")")},
    {R"({"id":{"b":[1,{"d":null,"c":true}],"a":"x/y"},"method":"ping"})", pong(R"({"a":"x/y","b":[1,{"c":true,"d":null}]})")},
    {R"({"id":false,"method":"ping"})", pong("false")},
    {R"({"id":[1,"2"],"method":"ping"})", pong(R"([1,"2"])")},
    {"{\"id\":\"\xff\",\"method\":\"ping\"}", pong("\"\xEF\xBF\xBD\"")},
    // "jsonrpc" is not checked, unknown members and a "params" of another type are ignored.
    {R"({"method":"ping","id":3,"jsonrpc":"1.0","extra":{"x":1}})", pong("3")},
    {R"({"id":4,"method":"ping","params":[1]})", pong("4")},

    // The protocol versions.
    {R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{}}})",
     R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Read-only )"
     R"(tools about this Mac's storage, junk, memory and health. Nothing is removed: suggest the person reviews )"
     R"(cleanups in Kiv Tidewell.","protocolVersion":"2025-03-26","serverInfo":{"name":"kiv-tidewell",)"
     R"("title":"Kiv Tidewell","version":"9.9"}}})"},
    {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})", initialized("1", "2024-11-05")},
    {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})", initialized("1", "2025-06-18")},
    {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", initialized("1", "2025-06-18")},
    {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26 "}})", initialized("1", "2025-06-18")},
    {R"({"id":1,"method":"initialize","params":{"protocolVersion":20250326}})", initialized("1", "2025-06-18")},
    {R"({"id":1,"method":"initialize"})", initialized("1", "2025-06-18")},
    {R"({"id":1,"method":"initialize","params":"2025-03-26"})", initialized("1", "2025-06-18")},

    // Methods that are not offered, compared exactly.
    {R"({"id":5,"method":"Initialize"})", R"({"error":{"code":-32601,"message":"Method not found"},"id":5,"jsonrpc":"2.0"})"},
    {R"({"id":5,"method":"PING"})", methodNotFound("5")},
    {R"({"id":5,"method":"resources/list"})", methodNotFound("5")},
    {R"({"id":5,"method":"resources/read","params":{"uri":"file:///"}})", methodNotFound("5")},
    {R"({"id":5,"method":"prompts/list"})", methodNotFound("5")},
    {R"({"id":5,"method":"logging/setLevel","params":{"level":"debug"}})", methodNotFound("5")},
    {R"({"id":5,"method":"notifications/initialized"})", methodNotFound("5")},

    // Tool calls the catalogue does not know.
    {call("6", "[]"), R"({"error":{"code":-32602,"message":"Unknown tool"},"id":6,"jsonrpc":"2.0"})"},
    {R"({"id":6,"method":"tools/call"})", unknownTool("6")},
    {call("6", R"({"arguments":{}})"), unknownTool("6")},
    {call("6", R"({"name":5})"), unknownTool("6")},
    {call("6", R"({"name":"Disk_Space"})"), unknownTool("6")},
    {call("6", R"({"name":"disk_space "})"), unknownTool("6")},
    {call("6", R"({"name":"format_disk"})"), unknownTool("6")},

    // Tool results: their wire order, the solidus as is, line feeds and control characters escaped,
    // and only UTF-8 on the wire.
    {call("8", R"({"name":"disk_space"})"),
     R"j({"id":8,"jsonrpc":"2.0","result":{"content":[{"text":"diskSpace()","type":"text"}],"isError":false}})j"},
    {call("8", R"({"name":"large_files","arguments":"limit=5"})"), toolText("8", R"j("largeFiles(minimumMB: 100, limit: 10)")j")},
    {call("8", R"({"name":"folder_sizes","arguments":{"path":"~/Library"}})"), toolText("8", R"j("storage(of: \"~/Library\")")j")},
    {call("8", R"({"name":"junk_summary"})"),
     toolText("8", R"("junk()\n\nTo act on this, open Kiv Tidewell › Cleanup: Nothing is removed until you press Clean.")")},
    {call("8", R"({"name":"explain_path","arguments":{"path":"a\u0001b\tc\u001f"}})"), toolText("8", R"j("explain(\"a\u0001b\tc\u001f\")")j")},
    {call("8", "{\"name\":\"explain_path\",\"arguments\":{\"path\":\"~/caf\xe9\"}}"), toolText("8", "\"explain(\\\"~/caf\xEF\xBF\xBD\\\")\"")},
    {call("8", R"({"name":"explain_path","arguments":{"path":"~/odd"}})"),
     toolText("8", "\"~/odd/caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD is a folder.\"")},
    {call(R"("call-9")", R"({"name":"recent_cleanups","arguments":{"limit":3}})"), toolText(R"("call-9")", R"j("recentChanges(limit: 3)")j")},
};

// A new fixture is made for each test, so junkCalls starts afresh. Within the table test one
// server answers all rows in turn, and the pings ahead of the initialize rows show that no
// handshake is needed first.
class MessageTest : public ::testing::Test {
protected:
    MessageTest() {
        // The answer for ~/odd holds a lone 0xE9 and the first two bytes of a three-byte
        // character. Its row expects one U+FFFD for the former and two for the latter, one for
        // each byte that can't be decoded.
        abilities->explainAnswer = [](const std::string& path) {
            // A folder whose name on disk is not UTF-8.
            if (path == "~/odd") return AbilityAnswer{"~/odd/caf\xE9 \xE2\x82 is a folder.", std::nullopt};
            // Other paths get the echoing answer, which repeats the call as text. The rows can
            // thus see which path reached the tool after decoding, as in explain("~/caf...").
            return EchoAbilities().explain(path);
        };
    }
    // The server gets this same object, so the test can change its answers and read its counters
    // later. It has to be declared ahead of the server, whose initialiser uses it.
    std::shared_ptr<StandInAbilities> abilities = std::make_shared<StandInAbilities>();
    MCPServer server{abilities, test::serverVersion};
};

TEST_F(MessageTest, EveryLineGetsItsExactReplyFromHandleAndFromTheLoop) {
    for (const auto& row : rows) {
        // Cut to 200 characters because the row with 100000 nested arrays is over 200000 long.
        SCOPED_TRACE(row.line.substr(0, 200));
        EXPECT_EQ(server.handle(row.line), row.reply);
        // The loop ends each reply with a line feed, which handle() leaves out. A row without a
        // reply must produce no output at all, not an empty line.
        EXPECT_EQ(test::exchange(server, row.line + "\n"), row.reply ? *row.reply + "\n" : "");
    }
    // The call sent without an id was not performed: the junk scan ran only for the row with one,
    // once through handle() and once through the loop.
    EXPECT_EQ(abilities->junkCalls, 2);
}

TEST_F(MessageTest, ToolsListIsTheCatalogueInOrderWithFixedSchemaAndAnnotations) {
    // The raw string needs the delimiter j, since descriptions such as "(default 10, at most 50)"
    // contain a parenthesis followed by a quote, which would end a plain one. Parsing drops the
    // layout, so the text can be indented freely, but the order of the tools is that of the array
    // and counts in the comparison.
    const Json expected = Json::parse(R"j({"tools": [
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "Free and used space of each disk of this Mac, including space macOS can free by itself.",
   "inputSchema": {"additionalProperties": false, "properties": {}, "type": "object"},
   "name": "disk_space"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "This Mac's model, chip, memory, macOS version, uptime and battery.",
   "inputSchema": {"additionalProperties": false, "properties": {}, "type": "object"},
   "name": "mac_profile"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "The Mac Health grade (A to E), the checks behind it and the most useful thing to do.",
   "inputSchema": {"additionalProperties": false, "properties": {}, "type": "object"},
   "name": "mac_health"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "Memory use, memory pressure and the apps using the most memory.",
   "inputSchema": {"additionalProperties": false, "properties": {}, "type": "object"},
   "name": "memory_usage"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "Scans for caches, logs and other junk that can be cleaned safely, and gives the total per kind. Removes nothing.",
   "inputSchema": {"additionalProperties": false, "properties": {}, "type": "object"},
   "name": "junk_summary"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "The largest files in the home folder.",
   "inputSchema": {"additionalProperties": false, "properties": {
       "limit": {"description": "How many to list (default 10, at most 50)", "type": "integer"},
       "minimum_mb": {"description": "Smallest size in megabytes (default 100)", "type": "integer"}},
     "type": "object"},
   "name": "large_files"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "Old and large files in the Downloads folder.",
   "inputSchema": {"additionalProperties": false, "properties": {
       "limit": {"description": "How many to list (default 10, at most 50)", "type": "integer"}},
     "type": "object"},
   "name": "recent_downloads"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "The biggest folders directly inside a folder of the home folder.",
   "inputSchema": {"additionalProperties": false, "properties": {
       "path": {"description": "A folder in the home folder, such as ~/Library. Default: the home folder.", "type": "string"}},
     "type": "object"},
   "name": "folder_sizes"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "Explains what a file or folder is and whether removing it is safe.",
   "inputSchema": {"additionalProperties": false, "properties": {
       "path": {"description": "The full path, or one starting with ~/", "type": "string"}},
     "type": "object"},
   "name": "explain_path"},
  {"annotations": {"destructiveHint": false, "openWorldHint": false, "readOnlyHint": true},
   "description": "What Kiv Tidewell removed lately (its History).",
   "inputSchema": {"additionalProperties": false, "properties": {
       "limit": {"description": "How many to list (default 10, at most 50)", "type": "integer"}},
     "type": "object"},
   "name": "recent_cleanups"}
]})j");
    // The expected document written compactly with its members in byte order is the wire form.
    const std::string wire = R"({"id":"list","jsonrpc":"2.0","result":)" + expected.dump() + "}";
    // The cursor is ignored: the reply is the complete list and names no next page. The fixture is
    // new and has seen no initialize, so the list is available without one.
    EXPECT_EQ(server.handle(R"({"jsonrpc":"2.0","id":"list","method":"tools/list","params":{"cursor":"x"}})"), wire);
    // The same bytes are expected without "jsonrpc" and "params", so neither member has an
    // influence on the list.
    EXPECT_EQ(server.handle(R"({"id":"list","method":"tools/list"})"), wire);
}

}  // namespace
}  // namespace kiv
