/*
 * Reads JSON-RPC messages from a file descriptor, one per line, and writes a reply line wherever
 * one is due. The run loop cuts the incoming bytes into lines; handle checks and parses a line,
 * then picks the method by name. Results pass through reply and failures through errorReply, and
 * both end in serialised, which makes the text. A tool call is checked against the catalogue
 * before callTool runs it. An exception while a method runs becomes an error reply, while a failed
 * read or write ends the loop.
 */
#include "MCPServerKit/MCPServer.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "MCPServerKit/UTF8Text.h"

namespace kiv {

namespace {

// These are JSON-RPC 2.0 codes. The standard has none for an unknown tool, so its code for invalid
// params serves. The constant text in serialised spells out -32603 again, so the two must change
// together.
constexpr int parseErrorCode = -32700, invalidRequestCode = -32600, methodNotFoundCode = -32601,
              unknownToolCode = -32602, internalErrorCode = -32603;

// Copying or writing a value nested deeper than this would run out of stack; the platform's own
// JSON reader refuses such documents as well.
constexpr int maximumDepth = 512;

// The most that one read takes, not a limit on a line: run joins the pieces of a longer one.
constexpr std::size_t readChunk = 64 * 1024;

// Counts open brackets in one pass, without recursion, before the parser builds anything. With a
// limit of 2, [[1]] passes and [[[ stops at the third bracket. The text need not be valid JSON, as
// Json::parse judges that afterwards.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it still count as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            // Unmatched closing brackets can take this below zero; Json::parse then refuses the
            // text.
            --depth;
        }
    }
    return false;
}

// The indent of -1 keeps the output on one line, and line feeds inside strings are written as
// escapes, so a reply cannot split into two messages. Invalid UTF-8 is replaced, where the
// library's default handler would throw.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Falls back in two steps when writing throws: first to an internal error under the request's id,
// then to a constant text that needs no Json value and so has to carry a null id.
std::string serialised(const Json& reply, const Json* id) {
    try {
        return dumped(reply);
    } catch (const std::exception&) {
    }
    // Without an answer the client would wait for this request until its own time-out.
    try {
        Json error = Json::object();
        error["error"] = Json{{"code", internalErrorCode}, {"message", "Internal error"}};
        error["id"] = id ? *id : Json();
        error["jsonrpc"] = "2.0";
        return dumped(error);
    } catch (const std::exception&) {
        return R"({"error":{"code":-32603,"message":"Internal error"},"id":null,"jsonrpc":"2.0"})";
    }
}

// Whole or not at all as far as the caller is concerned: short writes and interruptions are
// carried on; false once the other end is gone.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After 60 of 100 bytes were taken, the next round offers the remaining 40.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A client that closes its end must end the loop, not the process: SIGPIPE is held back on this
// thread while the loop runs, and one that a failed write raised is taken off before it returns.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the loop is not ours, so the destructor must leave it
        // in place.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            // The zero timeout makes this a poll that takes the signal off without waiting; only
            // an interruption repeats it.
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        // This comes last: unblocking while the signal is still pending would deliver it at once,
        // and its default action ends the process.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // A copy would restore the mask a second time.
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_, previous_;
    bool wasPending_ = false;
};

// Builds one entry of "tools/list" and moves the strings and properties out of the tool. Every
// entry gets the same read-only hints, so a tool that changes something would need hints of its
// own.
Json toolEntry(MCPServer::ToolInfo&& tool) {
    Json schema = Json::object();
    // Tells the client that no other arguments exist. The server does not enforce it: callTool
    // simply never looks at unknown ones.
    schema["additionalProperties"] = false;
    schema["properties"] = tool.properties.is_object() ? std::move(tool.properties) : Json::object();
    schema["type"] = "object";
    Json annotations = Json::object();
    annotations["destructiveHint"] = false;
    annotations["openWorldHint"] = false;
    annotations["readOnlyHint"] = true;
    Json entry = Json::object();
    entry["annotations"] = std::move(annotations);
    entry["description"] = std::move(tool.description);
    entry["inputSchema"] = std::move(schema);
    entry["name"] = std::move(tool.name);
    return entry;
}

// A client asking for "2025-03-26" gets that version back; one asking for an unlisted version, or
// sending none, gets "2025-06-18", the first in the list.
Json initializeResult(const Json& params, const std::string& version) {
    std::string protocol(MCPServer::supportedVersions.front());
    const auto asked = params.find("protocolVersion");
    if (asked != params.end() && asked->is_string()) {
        const auto& text = asked->get_ref<const std::string&>();
        for (auto v : MCPServer::supportedVersions)
            if (text == v) protocol = text;
    }
    Json result = Json::object();
    result["capabilities"] = Json{{"tools", Json{{"listChanged", false}}}};
    result["instructions"] = MCPServer::instructions;
    result["protocolVersion"] = protocol;
    result["serverInfo"] = Json{{"name", MCPServer::name}, {"title", MCPServer::title}, {"version", version}};
    return result;
}

}  // namespace

MCPServer::MCPServer(MacAbilities abilities, std::string version)
    : MCPServer(ToolAbilities::of(std::move(abilities)), std::move(version)) {}

// The pointer must not be null, since callTool dereferences it without a check.
MCPServer::MCPServer(std::shared_ptr<const ToolAbilities> abilities, std::string version)
    : abilities_(std::move(abilities)), version_(std::move(version)) {}

std::string MCPServer::reply(const Json& id, Json result) {
    Json r = Json::object();
    r["id"] = id;
    r["jsonrpc"] = "2.0";
    r["result"] = std::move(result);
    return serialised(r, &id);
}

// A null pointer gives a null id in the reply, for lines that could not be read as a request.
std::string MCPServer::errorReply(const Json* id, int code, std::string_view message) {
    Json r = Json::object();
    r["error"] = Json{{"code", code}, {"message", message}};
    r["id"] = id ? *id : Json();
    r["jsonrpc"] = "2.0";
    return serialised(r, id);
}

std::optional<std::string> MCPServer::handle(std::string_view line) const {
    // As the loop drops them: a line of nothing but line ends is no message.
    if (line.find_first_not_of("\r\n") == std::string_view::npos) return std::nullopt;
    // Done before parsing because the parser throws on invalid UTF-8: a stray byte in a path would
    // otherwise cost the whole message.
    const std::string text = mcp::utf8Text(line);
    Json request;
    try {
        if (nestsDeeperThan(text, maximumDepth)) return errorReply(nullptr, parseErrorCode, "Parse error");
        request = Json::parse(text);
    } catch (const Json::exception&) {
        return errorReply(nullptr, parseErrorCode, "Parse error");
    }
    if (!request.is_object()) return errorReply(nullptr, parseErrorCode, "Parse error");

    const auto idMember = request.find("id");
    // Only a missing member makes a notification. An id that is present but null still gives a
    // pointer here, so that message is answered, with a null id.
    const Json* id = idMember != request.end() ? &*idMember : nullptr;
    const auto methodMember = request.find("method");
    if (methodMember == request.end() || !methodMember->is_string()) {
        if (id) return errorReply(id, invalidRequestCode, "Invalid request");
        return std::nullopt;
    }
    // A notification, or a call sent without an id: nothing runs and nothing is answered.
    if (!id) return std::nullopt;

    // Static, so that the references below can bind to it instead of copying; it stands in for
    // params or arguments that are missing or not an object.
    static const Json noParams = Json::object();
    const auto paramsMember = request.find("params");
    const Json& params = paramsMember != request.end() && paramsMember->is_object() ? *paramsMember : noParams;
    const auto& method = methodMember->get_ref<const std::string&>();

    try {
        if (method == "initialize") return reply(*id, initializeResult(params, version_));
        if (method == "ping") return reply(*id, Json::object());
        if (method == "tools/list") {
            Json list = Json::array();
            // The list is a temporary that lives as long as this loop, so its entries can be moved
            // out.
            for (auto& tool : tools()) list.push_back(toolEntry(std::move(tool)));
            return reply(*id, Json{{"tools", std::move(list)}});
        }
        if (method == "tools/call") {
            const auto nameMember = params.find("name");
            // The order matters: get_ref throws on a value that is not a string, so the type is
            // checked first. A missing name, a name of another type and an unlisted name all get
            // the same error.
            if (nameMember == params.end() || !nameMember->is_string() ||
                !isTool(nameMember->get_ref<const std::string&>()))
                return errorReply(id, unknownToolCode, "Unknown tool");
            const auto argumentsMember = params.find("arguments");
            const Json& arguments =
                argumentsMember != params.end() && argumentsMember->is_object() ? *argumentsMember : noParams;
            Json content = Json::object();
            content["text"] = callTool(nameMember->get_ref<const std::string&>(), arguments);
            content["type"] = "text";
            Json result = Json::object();
            result["content"] = Json::array({std::move(content)});
            result["isError"] = false;
            return reply(*id, std::move(result));
        }
    } catch (const std::exception&) {
        // Also reached when a tool throws; the client then gets a protocol error rather than a
        // result with isError set.
        return errorReply(id, internalErrorCode, "Internal error");
    }
    return errorReply(id, methodNotFoundCode, "Method not found");
}

void MCPServer::run(int in, int out, int err) const {
    PipeSignalHeld held;
    std::vector<char> buffer(readChunk);
    std::string line;
    // A carriage return has ended a line; a line feed right after it belongs to the same end.
    bool afterReturn = false;

    // Handles the gathered line and empties it for the next one. False means that the write
    // failed; if handle throws, the line goes unanswered and the loop carries on.
    const auto answer = [&]() -> bool {
        std::optional<std::string> r;
        try {
            r = handle(line);
        } catch (const std::exception&) {
            r.reset();
        }
        line.clear();
        if (!r) return true;
        r->push_back('\n');
        return writeAll(out, *r);
    };

    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            // Saved at once, because later calls may change errno.
            const int error = errno;
            if (error == EINTR) continue;
            const std::string message = std::string("kiv-cleaner-mcp: ") + std::strerror(error) + "\n";
            writeAll(err, message);
            return;
        }
        if (n == 0) break;
        const char* p = buffer.data();
        const char* const end = p + n;
        if (afterReturn && *p == '\n') ++p;
        afterReturn = false;
        while (p < end) {
            const char* e = p;
            while (e < end && *e != '\n' && *e != '\r') ++e;
            // A line may span several reads, so its pieces gather here until a line end turns up.
            line.append(p, e);
            if (e == end) break;
            const bool isReturn = *e == '\r';
            p = e + 1;
            // Answered before anything further is read: a client that ends lines with a carriage
            // return alone waits for this reply.
            if (!line.empty() && !answer()) return;
            if (isReturn) {
                if (p == end)
                    afterReturn = true;
                else if (*p == '\n')
                    ++p;
            }
        }
    }
    // The last line may lack a line end when the input closes; it is still answered.
    if (!line.empty()) answer();
}

}  // namespace kiv
