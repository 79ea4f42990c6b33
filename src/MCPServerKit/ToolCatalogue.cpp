// The ten tools: their names, descriptions and input schemas, and the runner that reads a call's
// arguments with fixed defaults and turns the ability's answer into the client's text.
#include <cmath>
#include <limits>

#include "MCPServerKit/MCPServer.h"
#include "MCPServerKit/UTF8Text.h"

namespace kiv {

namespace {

// The property descriptions in the catalogue repeat both numbers as text, so they must change
// together.
constexpr std::int64_t defaultMinimumMB = 100, defaultLimit = 10;

// One argument of a tool; tools() turns it into a schema fragment keyed by its name.
struct PropertySpec {
    const char* name;
    const char* type;
    const char* description;
};

struct ToolSpec {
    const char* name;
    const char* description;
    std::vector<PropertySpec> properties;
};

const char* const limitText = "How many to list (default 10, at most 50)";

// The one table behind the catalogue, the name check of a call and the skill file.
const std::vector<ToolSpec>& catalogue() {
    // Built on the first call and shared afterwards. The order of the rows is the order of
    // "tools/list". A new row also needs a branch in callTool: without one the name passes isTool,
    // but the call answers with an empty text.
    static const std::vector<ToolSpec> specs = {
        {"disk_space", "Free and used space of each disk of this Mac, including space macOS can free by itself.", {}},
        {"mac_profile", "This Mac's model, chip, memory, macOS version, uptime and battery.", {}},
        {"mac_health", "The Mac Health grade (A to E), the checks behind it and the most useful thing to do.", {}},
        {"memory_usage", "Memory use, memory pressure and the apps using the most memory.", {}},
        {"junk_summary",
         "Scans for caches, logs and other junk that can be cleaned safely, and gives the total per kind. Removes "
         "nothing.",
         {}},
        {"large_files", "The largest files in the home folder.",
         {{"minimum_mb", "integer", "Smallest size in megabytes (default 100)"}, {"limit", "integer", limitText}}},
        {"recent_downloads", "Old and large files in the Downloads folder.", {{"limit", "integer", limitText}}},
        {"folder_sizes", "The biggest folders directly inside a folder of the home folder.",
         {{"path", "string", "A folder in the home folder, such as ~/Library. Default: the home folder."}}},
        {"explain_path", "Explains what a file or folder is and whether removing it is safe.",
         {{"path", "string", "The full path, or one starting with ~/"}}},
        {"recent_cleanups", "What Kiv Tidewell removed lately (its History).", {{"limit", "integer", limitText}}},
    };
    return specs;
}

// Tells a missing path from a given one; a path of another type, such as a number, counts as
// missing. An empty string is passed on as given.
std::optional<std::string> pathArgument(const Json& arguments) {
    const auto p = arguments.find("path");
    if (p == arguments.end() || !p->is_string()) return std::nullopt;
    return p->get<std::string>();
}

}  // namespace

// Makes fresh copies on each call, so the caller may move the entries apart without touching the
// shared table.
std::vector<MCPServer::ToolInfo> MCPServer::tools() {
    std::vector<ToolInfo> list;
    for (const auto& spec : catalogue()) {
        Json properties = Json::object();
        for (const auto& p : spec.properties)
            properties[p.name] = Json{{"description", p.description}, {"type", p.type}};
        list.push_back({spec.name, spec.description, std::move(properties)});
    }
    return list;
}

bool MCPServer::isTool(std::string_view toolName) {
    for (const auto& spec : catalogue())
        if (toolName == spec.name) return true;
    return false;
}

// Never fails on odd input: a string such as "20" is not parsed but gives the default. No range is
// applied beyond 64 bits, so a limit of 0 or -5 is returned as sent.
std::int64_t MCPServer::integerArgument(std::string_view argument, const Json& arguments, std::int64_t defaultValue) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    const auto member = arguments.find(argument);
    if (member == arguments.end()) return defaultValue;
    switch (member->type()) {
    case Json::value_t::number_integer:
        return member->get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = member->get<std::uint64_t>();
        // The parser stores whole numbers without a minus sign as unsigned, so this is the usual
        // case. 18446744073709551615 becomes 9223372036854775807 here, where a plain cast would
        // turn it into -1.
        return u > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: {
        // Cut toward zero: 7.9 gives 7 and -7.9 gives -7. Both range checks must come before the
        // cast, which is undefined for a double outside the 64-bit range.
        const double d = std::trunc(member->get<double>());
        // 2^63 is the first double past the range; -2^63 itself still fits.
        if (!(d < 9223372036854775808.0)) return largest;
        if (d < -9223372036854775808.0) return smallest;
        return static_cast<std::int64_t>(d);
    }
    case Json::value_t::boolean:
        return member->get<bool>() ? 1 : 0;
    default:
        return defaultValue;
    }
}

// Only the area and the detail of the action are used. They follow the answer after a blank line,
// so the answer's own text stays as it was.
std::string MCPServer::render(const AbilityAnswer& answer) {
    if (!answer.action) return answer.text;
    return answer.text + "\n\nTo act on this, open Kiv Tidewell \u203A " + std::string(area::title(answer.action->area)) +
           ": " + answer.action->detail;
}

// Compares the name with each tool in turn and reads only the arguments that tool uses. Without a
// path, "folder_sizes" passes on no value and leaves the choice to the ability, while
// "explain_path" asks about "~".
std::string MCPServer::callTool(std::string_view toolName, const Json& arguments) const {
    const auto& a = *abilities_;
    // Called only in the branches that take a limit, so the other tools never look at that
    // argument.
    const auto limit = [&] { return integerArgument("limit", arguments, defaultLimit); };
    AbilityAnswer answer;
    if (toolName == "disk_space")
        answer = a.diskSpace();
    else if (toolName == "mac_profile")
        answer = a.macProfile();
    else if (toolName == "mac_health")
        answer = a.health();
    else if (toolName == "memory_usage")
        answer = a.memory();
    else if (toolName == "junk_summary")
        answer = a.junk();
    else if (toolName == "large_files")
        answer = a.largeFiles(integerArgument("minimum_mb", arguments, defaultMinimumMB), limit());
    else if (toolName == "recent_downloads")
        answer = a.downloads(limit());
    else if (toolName == "folder_sizes")
        answer = a.storage(pathArgument(arguments));
    else if (toolName == "explain_path")
        answer = a.explain(pathArgument(arguments).value_or("~"));
    else if (toolName == "recent_cleanups")
        answer = a.recentChanges(limit());
    else
        return {};
    // File names are bytes; the reply must be UTF-8 for the client to read it at all.
    return mcp::utf8Text(render(answer));
}

}  // namespace kiv
