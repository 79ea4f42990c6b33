// The protocol core of the command-line MCP server: JSON-RPC 2.0 with an outside AI client, one
// message per line, and the ten read-only tools that ask the Mac's abilities. The server keeps
// nothing between messages and handles one line at a time, so a slow tool delays every later
// message and replies leave in request order. The app uses only the two hand-over texts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AssistantKit/AbilityAnswer.h"
#include "AssistantKit/MacAbilities.h"
#include "CleanerCore/Json.h"
#include "MCPServerKit/ToolAbilities.h"

namespace kiv {

class MCPServer {
public:
    static constexpr std::string_view name = "kiv-tidewell";
    static constexpr std::string_view title = "Kiv Tidewell";
    // Newest first; the first is offered when a client asks for another.
    static constexpr std::array<std::string_view, 3> supportedVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};
    static constexpr std::string_view instructions =
        "Read-only tools about this Mac's storage, junk, memory and health. Nothing is removed: suggest the person "
        "reviews cleanups in Kiv Tidewell.";

    struct ToolInfo {
        std::string name;
        std::string description;
        Json properties;  // property name to its {"type", "description"} fragment; {} for none
        bool operator==(const ToolInfo&) const = default;
    };

    MCPServer(MacAbilities abilities, std::string version);
    MCPServer(std::shared_ptr<const ToolAbilities> abilities, std::string version);

    // Reads `in` until its end, answering each line on `out`. A failed read is told once on `err`
    // and ends the loop; so does a failed write (the client has gone). Never throws.
    void run(int in = 0, int out = 1, int err = 2) const;
    // One line in, its reply line (without a line end) out, or none where no reply is due (a
    // notification, or a line of nothing but line ends).
    std::optional<std::string> handle(std::string_view line) const;

    // The catalogue, in the order of "tools/list" and of the skill file.
    static std::vector<ToolInfo> tools();
    // Whether the catalogue holds a tool of that name, compared exactly.
    static bool isTool(std::string_view toolName);
    // Runs one tool of the catalogue and blocks until its ability has answered; the text is
    // valid UTF-8. An unknown name answers an empty text.
    std::string callTool(std::string_view toolName, const Json& arguments) const;
    // A number as an integer (cut toward zero, clamped to 64 bits), true 1, false 0; anything
    // else, or no member, the default.
    static std::int64_t integerArgument(std::string_view argument, const Json& arguments, std::int64_t defaultValue);
    // The answer's text, and the line that points to the app's screen when it suggests a step.
    static std::string render(const AbilityAnswer& answer);

    // The SKILL.md text that tells an agent what the tools are for.
    static std::string skillText();
    // The client configuration that starts the server's executable by its path.
    static std::string configSnippet(std::string_view helperPath);

    const std::string& version() const { return version_; }

private:
    static std::string reply(const Json& id, Json result);
    static std::string errorReply(const Json* id, int code, std::string_view message);

    std::shared_ptr<const ToolAbilities> abilities_;
    std::string version_;
};

}  // namespace kiv
