/*
 * Converts requests and answers to JSON text and back, adding a Base64 layer for requests only.
 * The app calls encode on a request and decodeResponse on the answer; the tool calls decodeRequest
 * and the other encode. Writing and reading must agree on key names, and the readers check types
 * and ranges as they go, so a malformed field raises an error instead of taking a default.
 */
#include "PrivilegedProtocol/PrivilegedCodec.h"

#include <limits>

#include "CleanerCore/Unicode.h"
#include "PrivilegedProtocol/Base64.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "PrivilegedProtocol/Utf8.h"

namespace kiv::PrivilegedCodec {

namespace {

// The keys an operation can have. They must match the names PrivilegedOperation::caseName returns,
// which the writer uses.
constexpr const char* caseNames[] = {"remove", "runTask", "launchItem", "forgetWiFiNetwork", "deleteLocalSnapshot"};

// An operation becomes an object with one key, its case name, holding the fields:
// {"runTask":{"_0":"flushDNS"}}.
Json operationJSON(const PrivilegedOperation& op) {
    Json body = Json::object();
    if (auto r = op.get<PrivilegedOperation::Remove>()) {
        body["path"] = r->path;
        body["device"] = r->device;
        body["inode"] = r->inode;
        body["method"] = std::string(rawValue(r->method));
    } else if (auto t = op.get<PrivilegedOperation::RunTask>()) {
        body["_0"] = std::string(rawValue(t->task));
    } else if (auto l = op.get<PrivilegedOperation::LaunchItem>()) {
        body["label"] = l->label;
        body["plistPath"] = l->plistPath;
        body["action"] = std::string(rawValue(l->action));
    } else if (auto w = op.get<PrivilegedOperation::ForgetWiFiNetwork>()) {
        body["name"] = w->name;
    } else if (auto s = op.get<PrivilegedOperation::DeleteLocalSnapshot>()) {
        body["date"] = s->date;
    }
    Json j = Json::object();
    j[std::string(op.caseName())] = std::move(body);
    return j;
}

template <typename E>
E enumValue(const Json& j, std::optional<E> (*lookup)(std::string_view), const char* what) {
    return json::rawValue(j, what, lookup);
}

// These wrappers give each enum a one-argument reader, the form json::requiredAs takes.
RemovalMethod methodValue(const Json& j) { return enumValue<RemovalMethod>(j, removalMethodFromRawValue, "RemovalMethod"); }
MaintenanceTask taskValue(const Json& j) { return enumValue<MaintenanceTask>(j, maintenanceTaskFromRawValue, "MaintenanceTask"); }
LaunchItemAction actionValue(const Json& j) {
    return enumValue<LaunchItemAction>(j, launchItemActionFromRawValue, "LaunchItemAction");
}

PrivilegedOperation operationFromJSON(const Json& j) {
    json::object(j, "an operation object");
    const char* found = nullptr;
    int count = 0;
    // Counts the known case names present. None or several would leave the operation ambiguous, so
    // exactly one is required; other keys are not counted.
    for (const char* name : caseNames)
        if (j.contains(name)) {
            found = name;
            ++count;
        }
    if (count != 1) json::dataCorrupted("Invalid number of keys found, expected one.");
    const Json& body = json::object(j.at(found), "a keyed object");
    std::string_view name = found;
    if (name == "remove")
        return PrivilegedOperation::Remove{json::requiredAs(body, "path", json::string),
                                           json::requiredAs(body, "device", json::int64),
                                           json::requiredAs(body, "inode", json::uint64),
                                           json::requiredAs(body, "method", methodValue)};
    if (name == "runTask") return PrivilegedOperation::RunTask{json::requiredAs(body, "_0", taskValue)};
    if (name == "launchItem")
        return PrivilegedOperation::LaunchItem{json::requiredAs(body, "label", json::string),
                                               json::requiredAs(body, "plistPath", json::string),
                                               json::requiredAs(body, "action", actionValue)};
    if (name == "forgetWiFiNetwork") return PrivilegedOperation::ForgetWiFiNetwork{json::requiredAs(body, "name", json::string)};
    // The only name left, because found comes from caseNames. A new case needs its own branch
    // above this line.
    return PrivilegedOperation::DeleteLocalSnapshot{json::requiredAs(body, "date", json::string)};
}

// Turns the JSON library's syntax error into the reader's own decoding error, so callers do not
// meet the library's exception.
Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error&) {
        json::dataCorrupted("The given data was not valid JSON.");
    }
}

}  // namespace

std::string json(const PrivilegedRequest& request) {
    Json ops = Json::array();
    for (const auto& op : request.operations) ops.push_back(operationJSON(op));
    Json j = {{"version", request.version}, {"uid", request.uid}, {"operations", std::move(ops)}};
    try {
        // dump is strict about UTF-8 by default and throws type_error on a bad byte, which the
        // handler below relies on.
        return j.dump();
    } catch (const Json::type_error&) {
        // A path that is not UTF-8 has no JSON text; sending a changed path would aim at another file.
        throw PrivilegedError::failed(-1, "A name that is not valid text cannot be sent to the administrator tool.");
    }
}

// Leaves stagedName out entirely when absent, so the reader can tell "not staged" from an empty
// name. Bytes that are not UTF-8 come out as the replacement character.
std::string json(const PrivilegedResponse& response) {
    Json results = Json::array();
    for (const auto& r : response.results) {
        Json o = {{"index", r.index}, {"ok", r.ok}, {"bytes", r.bytes}, {"message", r.message}};
        if (r.stagedName) o["stagedName"] = *r.stagedName;
        results.push_back(std::move(o));
    }
    Json j = {{"results", std::move(results)}};
    // Messages are for people; an odd byte in a name must not cost the whole answer.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

PrivilegedRequest requestFromJSON(std::string_view jsonText) {
    Json j = parse(jsonText);
    json::object(j, "a request object");
    auto version = json::requiredAs(j, "version", json::int64);
    // The range check comes before the cast, so a uid that is negative or above 32 bits is refused
    // instead of wrapping round to another user's number.
    auto uid = json::requiredAs(j, "uid", [](const Json& v) {
        return static_cast<std::uint32_t>(json::integerIn(v, 0, std::numeric_limits<std::uint32_t>::max()));
    });
    std::vector<PrivilegedOperation> ops;
    // By pointer: a copy of the list would recurse once per level of a planted deep nesting.
    const Json& list = *json::requiredAs(j, "operations", [](const Json& v) { return &json::array(v); });
    ops.reserve(list.size());
    for (const auto& o : list) ops.push_back(operationFromJSON(o));
    PrivilegedRequest request(uid, std::move(ops));
    // The constructor sets currentVersion, so the version that was read has to be put in
    // afterwards.
    request.version = version;
    return request;
}

// All fields but stagedName are required, and one bad result fails the whole answer.
PrivilegedResponse responseFromJSON(std::string_view jsonText) {
    Json j = parse(jsonText);
    json::object(j, "a response object");
    const Json& list = *json::requiredAs(j, "results", [](const Json& v) { return &json::array(v); });
    std::vector<PrivilegedResult> results;
    results.reserve(list.size());
    for (const auto& o : list) {
        json::object(o, "a result object");
        results.emplace_back(json::requiredAs(o, "index", json::int64), json::requiredAs(o, "ok", json::boolean),
                             json::requiredAs(o, "bytes", json::int64), json::requiredAs(o, "message", json::string),
                             json::optionalAs(o, "stagedName", json::string));
    }
    return PrivilegedResponse(std::move(results));
}

std::string encode(const PrivilegedRequest& request) {
    std::string argument = base64::encode(json(request));
    // Measured after encoding, as that is the length the argument has. 192000 bytes give exactly
    // 256000 characters and pass; 192001 give 256004 and throw.
    if (argument.size() > maxArgumentBytes) throw PrivilegedError::tooLarge();
    return argument;
}

PrivilegedRequest decodeRequest(std::string_view argument) {
    // The size is checked first, so an oversized argument is refused before any decoding work.
    if (argument.size() > maxArgumentBytes) throw PrivilegedError::badResponse();
    auto bytes = base64::decode(argument);
    if (!bytes) throw PrivilegedError::badResponse();
    return requestFromJSON(*bytes);
}

std::string encode(const PrivilegedResponse& response) { return json(response); }

PrivilegedResponse decodeResponse(std::string_view text) {
    // Checked before trimming, because trim and the JSON reader work on the text's characters.
    // Trimming then drops, for example, a final line feed from the tool's output.
    if (!Unicode::isValidUTF8(text)) throw PrivilegedError::badResponse();
    return responseFromJSON(utf8::trim(text, utf8::isWhiteSpace));
}

}  // namespace kiv::PrivilegedCodec
