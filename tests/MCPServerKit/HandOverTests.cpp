// The skill file and the configuration snippet, exactly, and the snippet read back by a JSON
// reader of another language.
#include <gtest/gtest.h>

#include <string>

#include "MCPServerKit/MCPServer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Compares the two texts that MCPServer hands to a client setup, the skill file and the
// configuration snippet, with exact expected strings. Each snippet is also written to a temporary
// file and parsed by a python3 process, which gives a second opinion on the escaping. Both the
// parsed command and the original path are turned into hexadecimal, so quotes, control characters
// and encodings can't disturb the comparison.
TEST(HandOverTest, SkillTextNamesEveryToolOfTheCatalogue) {
    // The ten tool lines have the same names, order and descriptions as the tools/list test in
    // MessageTests.cpp, so a change to the catalogue touches both tests.
    EXPECT_EQ(MCPServer::skillText(),
              "---\n"
              "name: kiv-tidewell\n"
              "description: Answer questions about this Mac's disk space, memory, health, junk, large files and "
              "recent cleanups with the read-only tools of Kiv Tidewell.\n"
              "---\n"
              "\n"
              "# Kiv Tidewell\n"
              "\n"
              "Use these MCP tools of the `kiv-tidewell` server to look at this Mac. They only read: none of them "
              "removes or changes anything.\n"
              "To clean something, tell the person which screen of Kiv Tidewell does it (Cleanup, Applications, "
              "Files, Storage Map, Protection, Speed).\n"
              "\n"
              "## Tools\n"
              "\n"
              "- `disk_space`: Free and used space of each disk of this Mac, including space macOS can free by "
              "itself.\n"
              "- `mac_profile`: This Mac's model, chip, memory, macOS version, uptime and battery.\n"
              "- `mac_health`: The Mac Health grade (A to E), the checks behind it and the most useful thing to do.\n"
              "- `memory_usage`: Memory use, memory pressure and the apps using the most memory.\n"
              "- `junk_summary`: Scans for caches, logs and other junk that can be cleaned safely, and gives the "
              "total per kind. Removes nothing.\n"
              "- `large_files`: The largest files in the home folder.\n"
              "- `recent_downloads`: Old and large files in the Downloads folder.\n"
              "- `folder_sizes`: The biggest folders directly inside a folder of the home folder.\n"
              "- `explain_path`: Explains what a file or folder is and whether removing it is safe.\n"
              "- `recent_cleanups`: What Kiv Tidewell removed lately (its History).\n");
}

// The command as python's json module reads it from the snippet, as hexadecimal UTF-8.
std::string readBackByPython(const std::string& snippet) {
    test::TempDir dir;
    const auto file = test::writeFile(dir / "snippet.json", snippet);
    // The single quotes keep the shell from touching the Python code, and the file name follows as
    // a separately quoted argument, sys.argv[1]. The empty end leaves out print's line feed, which
    // would make the output differ from hex().
    return test::shell("python3 -c 'import json, sys; "
                       "print(json.load(open(sys.argv[1], encoding=\"utf-8\"))[\"mcpServers\"][\"kiv-tidewell\"]"
                       "[\"command\"].encode(\"utf-8\").hex(), end=\"\")' " +
                       test::quote(file))
        .out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // A plain char may be signed, and a byte from 0x80 up would then give a negative index. As
    // unsigned, 0xC3 gives 12 and 3, so "c3", in lower case like Python's hex().
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(HandOverTest, SnippetEscapesThePathSoThatItReadsBackAsJSON) {
    struct Row {
        std::string path, inSnippet;
    };
    const Row rows[] = {
        {"/Applications/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-mcp",
         "/Applications/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-mcp"},
        {"/Users/me/\"Kiv\"/mcp", R"(/Users/me/\"Kiv\"/mcp)"},
        {R"(/Users/me/back\slash)", R"(/Users/me/back\\slash)"},
        {R"(/Users/me/a\"b)", R"(/Users/me/a\\\"b)"},
        {"/Users/me/Ünïcødé ✓/mcp", "/Users/me/Ünïcødé ✓/mcp"},
        {"/Users/me/tab\there", R"(/Users/me/tab\there)"},
        {"/Users/me/line\nfeed\r", R"(/Users/me/line\nfeed\r)"},
        {std::string("/Users/me/\x01\x1f\x7f", 13), std::string(R"(/Users/me/\u0001\u001f)") + "\x7f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const auto snippet = MCPServer::configSnippet(row.path);
        EXPECT_EQ(snippet,
                  "{\n"
                  "  \"mcpServers\": {\n"
                  "    \"kiv-tidewell\": {\n"
                  "      \"command\": \"" + row.inSnippet + "\"\n"
                  "    }\n"
                  "  }\n"
                  "}");
        EXPECT_EQ(readBackByPython(snippet), hex(row.path));
    }
}

}  // namespace
}  // namespace kiv
