/*
 * Turns a scan result into a JSON document and reads one back strictly. Reading runs from the root
 * through categories, groups and items. Each step hands the next one its own dotted name, so a
 * failure deep inside can say where it happened. Presence, null and type are checked before a
 * value is used, and the first failure ends the whole read by exception, so no partial result
 * comes back. The finish date is not part of the document: it is not written, and the caller
 * supplies it on reading.
 */
#include "ScanFlowUI/ResultFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::resultFile {

namespace {

using Kind = DecodingError::Kind;

// The root's name is empty, so its members get no leading dot: "categories", then
// "categories[0].title" one level down.
std::string memberName(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

// Indices count from zero, as in the JSON array.
std::string elementName(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

// Marked as never returning, so callers need no return after it: leaf's catch branch ends here
// although leaf has a result type.
[[noreturn]] void fail(Kind kind, const std::string& name, const std::string& what) {
    throw DecodingError(kind, name + ": " + what);
}

// Reads one member with a reader of the shared strict ones, naming the member in any error.
template <typename F>
auto leaf(const Json& value, const std::string& name, F read) {
    // The shared readers do not know where their value stands. Their error is thrown again with
    // the same kind and the name in front; exceptions of other types pass through unchanged.
    try {
        return read(value);
    } catch (const DecodingError& e) {
        fail(e.kind(), name, e.what());
    }
}

// Returns its argument, so it can stand alone as a check or wrap a value in an expression. A JSON
// null fails here too.
const Json& object(const Json& value, const std::string& name) {
    if (!value.is_object()) fail(Kind::typeMismatch, name, std::string("Expected an object but found ") + value.type_name());
    return value;
}

const Json& array(const Json& value, const std::string& name) {
    if (!value.is_array()) fail(Kind::typeMismatch, name, std::string("Expected an array but found ") + value.type_name());
    return value;
}

// Missing and null are told apart by the error kind. The reference points into obj, so it is good
// only while the document lives.
const Json& required(const Json& obj, const std::string& where, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) fail(Kind::keyNotFound, memberName(where, key), "missing");
    if (it->is_null()) fail(Kind::valueNotFound, memberName(where, key), "null");
    return *it;
}

// Missing and null count as the same absence here. A value of the wrong type is still returned,
// and the reader the caller applies to it reports the error.
const Json* optional(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

std::string requiredString(const Json& obj, const std::string& where, const char* key) {
    return leaf(required(obj, where, key), memberName(where, key), json::string);
}

// Only absence gives nullopt; a present number or list throws, and an empty string is kept as a
// set value.
std::optional<std::string> optionalString(const Json& obj, const std::string& where, const char* key) {
    const Json* v = optional(obj, key);
    if (!v) return std::nullopt;
    return leaf(*v, memberName(where, key), json::string);
}

// The list under `key`, each element read by `read` under its own name.
template <typename F>
auto elements(const Json& obj, const std::string& where, const char* key, F read) {
    const std::string name = memberName(where, key);
    // The list itself must be there, but it may be empty.
    const Json& list = array(required(obj, where, key), name);
    // The call inside decltype is never run; it only gives the element type that read returns.
    std::vector<decltype(read(list, name))> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(read(list[i], elementName(name, i)));
    return out;
}

ScanItem itemFromJSON(const Json& j, const std::string& where) {
    object(j, where);
    ScanItem item;
    item.path = requiredString(j, where, "path");
    // The path also becomes the item's id, so an empty one is refused.
    if (item.path.empty()) fail(Kind::dataCorrupted, memberName(where, "path"), "must not be empty");
    item.id = item.path;
    item.title = requiredString(j, where, "title");
    item.bytes = leaf(required(j, where, "bytes"), memberName(where, "bytes"), json::int64);
    // Zero is allowed; only sizes below it are refused.
    if (item.bytes < 0) fail(Kind::dataCorrupted, memberName(where, "bytes"), "must not be negative");
    item.safety = leaf(required(j, where, "safety"), memberName(where, "safety"), safetyLevelFromJSON);
    item.privilege = leaf(required(j, where, "privilege"), memberName(where, "privilege"), privilegeFromJSON);
    // Without this member the item keeps its default flags.
    if (const Json* f = optional(j, "flags")) item.flags = leaf(*f, memberName(where, "flags"), itemFlagsFromJSON);
    // The reason is a plain string, so absent and empty mean the same, and itemToJSON leaves an
    // empty one out.
    item.reason = optionalString(j, where, "reason").value_or("");
    item.subtitle = optionalString(j, where, "subtitle");
    item.iconPath = optionalString(j, where, "iconPath");
    return item;
}

ScanGroup groupFromJSON(const Json& j, const std::string& where) {
    object(j, where);
    ScanGroup group;
    group.id = requiredString(j, where, "id");
    group.title = requiredString(j, where, "title");
    group.subtitle = optionalString(j, where, "subtitle");
    group.items = elements(j, where, "items", itemFromJSON);
    return group;
}

ScanCategory categoryFromJSON(const Json& j, const std::string& where) {
    object(j, where);
    ScanCategory category;
    category.id = requiredString(j, where, "id");
    category.title = requiredString(j, where, "title");
    category.symbol = requiredString(j, where, "symbol");
    category.explanation = requiredString(j, where, "explanation");
    if (const Json* lock = optional(j, "lock")) category.lock = leaf(*lock, memberName(where, "lock"), requirementFromJSON);
    // The section is optional as a whole, but once present it needs all three texts. One without a
    // title fails as "categories[0].section.title".
    if (const Json* s = optional(j, "section")) {
        const std::string name = memberName(where, "section");
        object(*s, name);
        category.section = ScanSection{requiredString(*s, name, "id"), requiredString(*s, name, "title"),
                                       requiredString(*s, name, "explanation")};
    }
    category.groups = elements(j, where, "groups", groupFromJSON);
    return category;
}

// The id is not written, because reading takes it from the path; an item whose id differs from its
// path comes back with the path as its id.
Json itemToJSON(const ScanItem& item) {
    Json j = {{"path", item.path},
              {"title", item.title},
              {"bytes", item.bytes},
              {"safety", toJSON(item.safety)},
              {"privilege", toJSON(item.privilege)}};
    if (item.flags.rawValue != 0) j["flags"] = toJSON(item.flags);
    if (!item.reason.empty()) j["reason"] = item.reason;
    // Tested for being set, not for being empty, so an empty subtitle survives a round trip.
    if (item.subtitle) j["subtitle"] = *item.subtitle;
    if (item.iconPath) j["iconPath"] = *item.iconPath;
    return j;
}

}  // namespace

Json toJSON(const ScanResult& result) {
    // Made as an array from the start: a default Json is null, and a result without categories
    // would then be written as null, which the reader refuses. The same holds for groups and items
    // below.
    Json categories = Json::array();
    for (const auto& c : result.categories) {
        Json groups = Json::array();
        for (const auto& g : c.groups) {
            Json items = Json::array();
            for (const auto& i : g.items) items.push_back(itemToJSON(i));
            Json group = {{"id", g.id}, {"title", g.title}, {"items", std::move(items)}};
            if (g.subtitle) group["subtitle"] = *g.subtitle;
            groups.push_back(std::move(group));
        }
        Json category = {{"id", c.id},
                         {"title", c.title},
                         {"symbol", c.symbol},
                         {"explanation", c.explanation},
                         {"groups", std::move(groups)}};
        if (c.lock) category["lock"] = kiv::toJSON(*c.lock);
        if (c.section)
            category["section"] = {{"id", c.section->id}, {"title", c.section->title},
                                   {"explanation", c.section->explanation}};
        categories.push_back(std::move(category));
    }
    return {{"categories", std::move(categories)}};
}

ScanResult fromJSON(const Json& document, Date finishedAt) {
    // This name serves only a root that is not an object; the members below start from an empty
    // name.
    object(document, "the result");
    return {elements(document, "", "categories", categoryFromJSON), finishedAt};
}

ScanResult read(const std::string& path, Date finishedAt) {
    // Binary mode passes the bytes to the parser without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the result file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read the result file " + path);
    // With exceptions switched off, a syntax error comes back as a discarded value, so the error
    // thrown here can name the file. An empty file ends here as well.
    Json document = Json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) throw std::runtime_error("The result file " + path + " is not JSON");
    return fromJSON(document, finishedAt);
}

// The built-in text goes through the same readers as a file, so it must satisfy the same rules.
ScanResult sample(Date finishedAt) { return fromJSON(Json::parse(sampleText()), finishedAt); }

}  // namespace kiv::resultFile
