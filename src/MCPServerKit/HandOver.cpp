// The two texts through which the app hands the server to an AI client: a skill file for agents
// and the configuration fragment that starts the executable.
#include <cstdio>

#include "MCPServerKit/MCPServer.h"

namespace kiv {

std::string MCPServer::skillText() {
    const std::string server(name);
    std::vector<std::string> lines = {
        "---",
        "name: " + server,
        "description: Answer questions about this Mac's disk space, memory, health, junk, large files and recent "
        "cleanups with the read-only tools of Kiv Tidewell.",
        "---",
        "",
        "# Kiv Tidewell",
        "",
        "Use these MCP tools of the `" + server +
            "` server to look at this Mac. They only read: none of them removes or changes anything.",
        "To clean something, tell the person which screen of Kiv Tidewell does it (Cleanup, Applications, Files, "
        "Storage Map, Protection, Speed).",
        "",
        "## Tools",
        "",
    };
    for (const auto& tool : tools()) lines.push_back("- `" + tool.name + "`: " + tool.description);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

std::string MCPServer::configSnippet(std::string_view helperPath) {
    // Control characters must be escaped too, or a path holding one gives text no client can read.
    std::string escaped;
    for (const char c : helperPath) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\b': escaped += "\\b"; break;
        case '\f': escaped += "\\f"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned char>(c));
                escaped += u;
            } else {
                escaped += c;
            }
        }
    }
    const std::string server(name);
    return "{\n"
           "  \"mcpServers\": {\n"
           "    \"" + server + "\": {\n"
           "      \"command\": \"" + escaped + "\"\n"
           "    }\n"
           "  }\n"
           "}";
}

}  // namespace kiv
