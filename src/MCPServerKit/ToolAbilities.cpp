/*
 * Gives the MCP tools two interchangeable sources of answers behind one interface. The first holds
 * a MacAbilities value and forwards each call to it unchanged; callers get it only through
 * ToolAbilities::of, as a shared pointer to const. The second does no work and answers with the
 * text of the call it received, which shows which ability a tool reached and with what arguments,
 * defaults included.
 */
#include "MCPServerKit/ToolAbilities.h"

#include <utility>

namespace kiv {

namespace {

class RealAbilities final : public ToolAbilities {
public:
    explicit RealAbilities(MacAbilities abilities) : abilities_(std::move(abilities)) {}

    AbilityAnswer diskSpace() const override { return abilities_.diskSpace(); }
    AbilityAnswer macProfile() const override { return abilities_.macProfile(); }
    AbilityAnswer health() const override { return abilities_.health(); }
    AbilityAnswer memory() const override { return abilities_.memory(); }
    AbilityAnswer junk() const override { return abilities_.junk(); }
    AbilityAnswer largeFiles(std::int64_t minimumMB, std::int64_t limit) const override {
        return abilities_.largeFiles(minimumMB, limit);
    }
    AbilityAnswer downloads(std::int64_t limit) const override { return abilities_.downloads(limit); }
    AbilityAnswer storage(const std::optional<std::string>& of) const override { return abilities_.storage(of); }
    AbilityAnswer explain(const std::string& path) const override { return abilities_.explain(path); }
    AbilityAnswer recentChanges(std::int64_t limit) const override { return abilities_.recentChanges(limit); }

private:
    MacAbilities abilities_;
};

// Without an action, MCPServer::render passes the text through unchanged.
AbilityAnswer said(std::string text) { return {std::move(text), std::nullopt}; }

// A missing path gives none without quotes, so it differs from a folder that is really called
// none, which appears as "none".
std::string inQuotes(const std::optional<std::string>& path) { return path ? "\"" + *path + "\"" : "none"; }

}  // namespace

std::shared_ptr<const ToolAbilities> ToolAbilities::of(MacAbilities abilities) {
    return std::make_shared<RealAbilities>(std::move(abilities));
}

AbilityAnswer EchoAbilities::diskSpace() const { return said("diskSpace()"); }
AbilityAnswer EchoAbilities::macProfile() const { return said("macProfile()"); }
AbilityAnswer EchoAbilities::health() const { return said("health()"); }
AbilityAnswer EchoAbilities::memory() const { return said("memory()"); }

AbilityAnswer EchoAbilities::junk() const {
    return {"junk()", SuggestedAction{"Review junk in Cleanup", "Nothing is removed until you press Clean.", Area::cleanup}};
}

// A "large_files" call without arguments gives largeFiles(minimumMB: 100, limit: 10), the defaults
// of callTool.
AbilityAnswer EchoAbilities::largeFiles(std::int64_t minimumMB, std::int64_t limit) const {
    return said("largeFiles(minimumMB: " + std::to_string(minimumMB) + ", limit: " + std::to_string(limit) + ")");
}

AbilityAnswer EchoAbilities::downloads(std::int64_t limit) const {
    return said("downloads(limit: " + std::to_string(limit) + ")");
}

AbilityAnswer EchoAbilities::storage(const std::optional<std::string>& of) const {
    return said("storage(of: " + inQuotes(of) + ")");
}

// The path is always present here, so it is always quoted, even when empty.
AbilityAnswer EchoAbilities::explain(const std::string& path) const { return said("explain(" + inQuotes(path) + ")"); }

AbilityAnswer EchoAbilities::recentChanges(std::int64_t limit) const {
    return said("recentChanges(limit: " + std::to_string(limit) + ")");
}

}  // namespace kiv
