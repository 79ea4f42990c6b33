// The request and answer as JSON: exact texts per operation, the reading rules, and an
// independent reader (python3) agreeing on the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "PrivilegedProtocol/Base64.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Op = PrivilegedOperation;

// Puts one operation's text into a whole request. The envelope's keys stand in alphabetical order
// because the writer's bytes are compared exactly. The uid is fixed at 501, so a request compared
// with this text has to be built with 501 too.
std::string wrap(const std::string& operationJSON) {
    return R"({"operations":[)" + operationJSON + R"(],"uid":501,"version":1})";
}

TEST(PrivilegedRequestJSON, EachOperationHasItsExactText) {
    struct Case {
        Op op;
        std::string json;
    };
    // Each expected text has its keys sorted, while the initialisers follow the order path,
    // device, inode, method. Slashes and é appear unescaped. In the network case the C++ string
    // ends in a real newline, and the raw literal holds the two characters backslash and n, so the
    // escape itself is checked.
    const Case cases[] = {
        {Op::Remove{"/Library/Caches/com.x \"q\"", 16777220, 12345, RemovalMethod::trash},
         R"({"remove":{"device":16777220,"inode":12345,"method":"trash","path":"/Library/Caches/com.x \"q\""}})"},
        {Op::Remove{"/a", -1, 0, RemovalMethod::deleteContents},
         R"({"remove":{"device":-1,"inode":0,"method":"deleteContents","path":"/a"}})"},
        {Op::Remove{"/b", 0, 1, RemovalMethod::delete_}, R"({"remove":{"device":0,"inode":1,"method":"delete","path":"/b"}})"},
        {Op::RunTask{MaintenanceTask::flushDNS}, R"({"runTask":{"_0":"flushDNS"}})"},
        {Op::RunTask{MaintenanceTask::resetHomePermissions}, R"({"runTask":{"_0":"resetHomePermissions"}})"},
        {Op::LaunchItem{"com.x.agent", "/Library/LaunchAgents/com.x.agent.plist", LaunchItemAction::remove},
         R"({"launchItem":{"action":"remove","label":"com.x.agent","plistPath":"/Library/LaunchAgents/com.x.agent.plist"}})"},
        {Op::ForgetWiFiNetwork{"Café\n"}, R"({"forgetWiFiNetwork":{"name":"Café\n"}})"},
        {Op::DeleteLocalSnapshot{"2024-01-02-030405"}, R"({"deleteLocalSnapshot":{"date":"2024-01-02-030405"}})"},
    };
    // Writing and reading are each held against the fixed text. A round trip alone would pass if
    // both sides shared the same mistake in a key or value.
    for (const auto& c : cases) {
        PrivilegedRequest request(501, {c.op});
        EXPECT_EQ(PrivilegedCodec::json(request), wrap(c.json));
        EXPECT_EQ(PrivilegedCodec::requestFromJSON(wrap(c.json)), request) << c.json;
    }
    // An empty list is written as [] and not left out, since the reader refuses a request without
    // the operations key.
    EXPECT_EQ(PrivilegedCodec::json(PrivilegedRequest(0, {})), R"({"operations":[],"uid":0,"version":1})");
}

TEST(PrivilegedRequestJSON, EveryTaskAndActionKeepsItsWireValue) {
    // The names stand in the order of allMaintenanceTasks. The loop runs to the size of that
    // container, so a new task needs its name here at the same position; the actions below work
    // the same way.
    const char* tasks[] = {"freeMemory", "flushDNS", "reindexSpotlight", "thinSnapshots", "maintenanceScripts",
                           "resetHomePermissions"};
    for (size_t i = 0; i < allMaintenanceTasks.size(); ++i) {
        EXPECT_EQ(rawValue(allMaintenanceTasks[i]), tasks[i]);
        EXPECT_EQ(id(allMaintenanceTasks[i]), tasks[i]);
    }
    const char* actions[] = {"disable", "enable", "remove"};
    for (size_t i = 0; i < allLaunchItemActions.size(); ++i) EXPECT_EQ(rawValue(allLaunchItemActions[i]), actions[i]);
}

TEST(PrivilegedResponseJSON, ResultsHaveTheirExactTextAndStagedNameIsOptional) {
    PrivilegedResponse response({PrivilegedResult(0, true, 4096, ""),
                                 PrivilegedResult(1, false, 0, "Not allowed: \"x\"", std::string("A-B/Notes.bundle"))});
    // The two raw literals join into one string. The first result has no staged name, and its key
    // is then absent from the text instead of being written as null.
    const std::string text =
        R"({"results":[{"bytes":4096,"index":0,"message":"","ok":true},)"
        R"({"bytes":0,"index":1,"message":"Not allowed: \"x\"","ok":false,"stagedName":"A-B/Notes.bundle"}]})";
    EXPECT_EQ(PrivilegedCodec::encode(response), text);
    EXPECT_EQ(PrivilegedCodec::decodeResponse(text), response);
    EXPECT_EQ(PrivilegedCodec::encode(PrivilegedResponse()), R"({"results":[]})");

    // The reader takes an absent stagedName and a null one as the same thing: no name.
    auto missing = PrivilegedCodec::decodeResponse(R"({"results":[{"index":0,"ok":true,"bytes":1,"message":""}]})");
    auto null = PrivilegedCodec::decodeResponse(
        R"({"results":[{"index":0,"ok":true,"bytes":1,"message":"","stagedName":null}]})");
    EXPECT_EQ(missing, null);
    EXPECT_FALSE(null.results.at(0).stagedName);
}

TEST(PrivilegedRequestJSON, UnlistedKeysAreIgnoredAndVersionIsNotExamined) {
    // Extra keys are placed at the top level, inside an operation, and beside one. The "note" next
    // to "remove" does not count as a second operation, although two known operation names in one
    // object are refused in the next test.
    auto request = PrivilegedCodec::requestFromJSON(
        R"({"x":{"y":1},"version":2,"uid":501,"operations":[)"
        R"({"remove":{"path":"/p","device":1,"inode":2,"method":"delete","extra":[1]},"note":"hi"},)"
        R"({"runTask":{"_0":"freeMemory","_1":"thinSnapshots"}}]})");
    EXPECT_EQ(request.operations, (std::vector<Op>{Op::Remove{"/p", 1, 2, RemovalMethod::delete_},
                                                   Op::RunTask{MaintenanceTask::freeMemory}}));
    // The version has to be present and a number, but its value changes nothing: zero, a negative
    // number and 2 all read alike.
    for (const char* version : {"0", "-7", "2"}) {
        auto r = PrivilegedCodec::requestFromJSON(std::string(R"({"version":)") + version +
                                                  R"(,"uid":501,"operations":[]})");
        EXPECT_EQ(r.uid, 501u);
        EXPECT_TRUE(r.operations.empty());
    }
    // A result's numbers are not judged either: a byte count of -1 and an index of 3 in a list of
    // one come through as written.
    auto response = PrivilegedCodec::decodeResponse(
        R"({"more":true,"results":[{"index":3,"ok":false,"bytes":-1,"message":"m","why":{}}]})");
    EXPECT_EQ(response, PrivilegedResponse({PrivilegedResult(3, false, -1, "m")}));
}

TEST(PrivilegedRequestJSON, TextsThatBreakTheRulesAreUnreadableAsAWhole) {
    // The reader counts the operation names it knows in the object. None, as in {} or "unknown",
    // and two, as in "remove" with "runTask", both end in this text.
    const std::string badKeys = "Invalid number of keys found, expected one.";
    struct Case {
        std::string operation;  // inside the operations array of an otherwise good request
        std::string description;  // empty: any reading error
    };
    // Number cases sit just past the edge: 18446744073709551616 is 2^64, one more than an unsigned
    // inode holds, and 9223372036854775808 is 2^63, one more than a signed device holds. Method,
    // task and action names must match in case as well.
    const Case operations[] = {
        {R"({})", badKeys},
        {R"({"unknown":{"name":"x"}})", badKeys},
        {R"({"remove":{"path":"/p","device":1,"inode":2,"method":"delete"},"runTask":{"_0":"flushDNS"}})", badKeys},
        {R"({"runTask":"flushDNS"})", ""},
        {R"({"runTask":{"_0":"FlushDNS"}})", ""},
        {R"({"runTask":{"_0":"flushdns"}})", ""},
        {R"({"runTask":{}})", ""},
        {R"({"remove":{"path":"/p","device":1,"inode":2,"method":"Trash"}})", ""},
        {R"({"remove":{"path":"/p","device":1,"inode":2,"method":"move"}})", ""},
        {R"({"remove":{"path":"/p","device":1,"inode":-2,"method":"trash"}})", ""},
        {R"({"remove":{"path":"/p","device":1,"inode":18446744073709551616,"method":"trash"}})", ""},
        {R"({"remove":{"path":"/p","device":9223372036854775808,"inode":1,"method":"trash"}})", ""},
        {R"({"remove":{"path":"/p","device":1.5,"inode":1,"method":"trash"}})", ""},
        {R"({"remove":{"path":"/p","device":"1","inode":1,"method":"trash"}})", ""},
        {R"({"remove":{"path":null,"device":1,"inode":1,"method":"trash"}})", ""},
        {R"({"remove":{"device":1,"inode":1,"method":"trash"}})", ""},
        {R"({"launchItem":{"label":"l","plistPath":"/p","action":"Disable"}})", ""},
        {R"({"launchItem":{"label":"l","action":"disable"}})", ""},
        {R"({"forgetWiFiNetwork":{"name":7}})", ""},
        {R"({"deleteLocalSnapshot":{}})", ""},
        {R"("remove")", ""},
        {R"(null)", ""},
    };
    for (const auto& c : operations) {
        // A plain try block is used because the error's text is compared too. Reaching the line
        // after the call means the bad text was accepted, which is recorded without ending the
        // loop.
        try {
            PrivilegedCodec::requestFromJSON(wrap(c.operation));
            ADD_FAILURE() << "read: " << c.operation;
        } catch (const DecodingError& e) {
            if (!c.description.empty()) {
                EXPECT_EQ(e.what(), c.description) << c.operation;
            }
        }
    }
    // Here the envelope is at fault. 4294967296 is 2^32, one past the largest uid. A missing or
    // null version is refused even though its value is not examined, and so is text left over
    // after the closing brace.
    const char* requests[] = {
        R"({"version":1,"uid":-1,"operations":[]})",
        R"({"version":1,"uid":4294967296,"operations":[]})",
        R"({"version":1,"uid":"501","operations":[]})",
        R"({"version":1,"uid":null,"operations":[]})",
        R"({"version":1,"operations":[]})",
        R"({"uid":501,"operations":[]})",
        R"({"version":null,"uid":501,"operations":[]})",
        R"({"version":1,"uid":501,"operations":{}})",
        R"({"version":1,"uid":501})",
        R"([])",
        R"({"version":1,"uid":501,"operations":[]} x)",
        "",
    };
    for (const char* text : requests) EXPECT_THROW(PrivilegedCodec::requestFromJSON(text), DecodingError) << text;
    // The largest 32-bit value, 2^32 - 1, still reads, which pins the limit from the other side.
    EXPECT_EQ(PrivilegedCodec::requestFromJSON(R"({"version":1,"uid":4294967295,"operations":[]})").uid, 4294967295u);

    // The number 1 does not pass for true, and a null message is refused where a null stagedName
    // would be accepted. A byte count of 2^63 is one past the signed range.
    const char* responses[] = {
        R"({"results":[{"index":0,"ok":1,"bytes":0,"message":""}]})",
        R"({"results":[{"index":0,"ok":true,"bytes":0}]})",
        R"({"results":[{"index":0,"ok":true,"bytes":0,"message":null}]})",
        R"({"results":[{"index":0,"ok":true,"bytes":9223372036854775808,"message":""}]})",
        R"({"results":[{"index":0,"ok":true,"bytes":0,"message":"","stagedName":5}]})",
        R"({"results":[{"ok":true,"bytes":0,"message":""}]})",
        R"({"results":null})",
        R"({})",
    };
    for (const char* text : responses) EXPECT_THROW(PrivilegedCodec::decodeResponse(text), DecodingError) << text;
}

TEST(PrivilegedRequestJSON, DeviceAndInodeKeepAllSixtyFourBits) {
    // 2^53 + 1 is the first whole number a double cannot hold. A reader or writer going through
    // floating point would turn 9007199254740993 into 9007199254740992, and the round trip would
    // differ.
    const std::int64_t devices[] = {std::numeric_limits<std::int64_t>::min(), -1, (std::int64_t{1} << 53) + 1,
                                    std::numeric_limits<std::int64_t>::max()};
    const std::uint64_t inodes[] = {0, (std::uint64_t{1} << 53) + 1, std::numeric_limits<std::uint64_t>::max()};
    for (auto device : devices)
        for (auto inode : inodes) {
            PrivilegedRequest request(501, {Op::Remove{"/x", device, inode, RemovalMethod::trash}});
            EXPECT_EQ(PrivilegedCodec::decodeRequest(PrivilegedCodec::encode(request)), request);
        }
    // The round trip cannot show how the number was written: a largest inode written as -1 and
    // wrapped back on reading would pass it. So the digits are looked for in the text itself.
    EXPECT_NE(PrivilegedCodec::json(PrivilegedRequest(1, {Op::Remove{"/x", 0, 18446744073709551615u, RemovalMethod::trash}}))
                  .find(R"("inode":18446744073709551615)"),
              std::string::npos);
}

TEST(PrivilegedResponseJSON, ResultsAreMatchedByIndexNotPosition) {
    auto response = PrivilegedCodec::decodeResponse(
        R"({"results":[{"index":2,"ok":true,"bytes":30,"message":""},{"index":0,"ok":false,"bytes":0,"message":"no"}]})");
    // An index that no result carries gives a null pointer, so a caller has to test before using
    // it. Here index 2 comes first in the list and index 1 is absent.
    ASSERT_NE(response.result(0), nullptr);
    EXPECT_EQ(response.result(0)->message, "no");
    EXPECT_EQ(response.result(2)->bytes, 30);
    EXPECT_EQ(response.result(1), nullptr);
}

// python3's json and base64 are a reader that shares no code with ours.
TEST(PrivilegedCodecCrossCheck, PythonReadsOurArgumentAndWeReadPythons) {
    test::TempDir dir;
    // The values are chosen to strain the text form: both kinds of quote, a two-byte and a
    // three-byte UTF-8 character, a negative device, the largest inode, and a tab, which JSON
    // allows in a string only as an escape.
    PrivilegedRequest request(
        1000, {Op::Remove{"/Library/Logs/it's \"here\"/\xC3\xA9\xE2\x82\xAC", -5, 18446744073709551615u, RemovalMethod::trash},
               Op::RunTask{MaintenanceTask::thinSnapshots},
               Op::LaunchItem{"com.x", "/Library/LaunchDaemons/com.x.plist", LaunchItemAction::disable},
               Op::ForgetWiFiNetwork{"Tab\there"}, Op::DeleteLocalSnapshot{"2024-01-02-030405"}});
    test::writeFile(dir / "arg", PrivilegedCodec::encode(request));
    const std::string script = dir / "check.py";
    test::writeFile(script, R"(import base64, json, sys
arg = open(sys.argv[1], 'rb').read()
doc = json.loads(base64.b64decode(arg, validate=True).decode('utf-8'))
op = doc['operations']
assert doc['version'] == 1 and doc['uid'] == 1000, doc
assert op[0]['remove'] == {'path': "/Library/Logs/it's \"here\"/\u00e9\u20ac", 'device': -5,
                           'inode': 18446744073709551615, 'method': 'trash'}, op[0]
assert op[1] == {'runTask': {'_0': 'thinSnapshots'}}, op[1]
assert op[2]['launchItem']['action'] == 'disable' and op[3]['forgetWiFiNetwork']['name'] == 'Tab\there'
assert op[4] == {'deleteLocalSnapshot': {'date': '2024-01-02-030405'}}
# Spaced and reordered, as another writer might produce it.
sys.stdout.write(base64.b64encode(json.dumps(dict(reversed(list(doc.items()))), indent=2).encode()).decode())
)");
    auto out = test::shell("python3 " + test::quote(script) + " " + test::quote(dir / "arg"));
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(PrivilegedCodec::decodeRequest(out.out), request);

    // And the other way round for an answer.
    auto answer = test::shell("python3 -c " + test::quote(R"(import json; print(json.dumps({"results": [
 {"index": 1, "ok": True, "bytes": 9007199254740993, "message": "\u00e9", "stagedName": "u/a b"}]})))"));
    ASSERT_EQ(answer.status, 0);
    // An answer travels as bare JSON, without the base64 layer a request has. The text ends with
    // the newline that print adds, and the reader has to accept it.
    EXPECT_EQ(PrivilegedCodec::decodeResponse(answer.out),
              PrivilegedResponse({PrivilegedResult(1, true, 9007199254740993, "\xC3\xA9", std::string("u/a b"))}));
}

}  // namespace
}  // namespace kiv
