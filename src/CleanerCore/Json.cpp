/*
 * Turns values of a parsed JSON document into C++ values, or throws. required and optional find a
 * member and hand back a reference or pointer into the document, and the typed readers then check
 * and convert it. Wrong types and unusable values go through typeMismatch and dataCorrupted, which
 * do not return, so code after a check can rely on it. No state is kept, but a returned reference
 * is good only while the document lives unchanged.
 */
#include "CleanerCore/Json.h"

#include <cmath>
#include <limits>

namespace kiv::json {

namespace {
const char* typeName(const Json& v) { return v.type_name(); }
}  // namespace

void typeMismatch(const std::string& what, const Json& value) {
    throw DecodingError(DecodingError::Kind::typeMismatch,
                        std::string("Expected ") + what + " but found " + typeName(value));
}

void dataCorrupted(const std::string& description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, description);
}

// Hands back the reference it was given, so a caller can check and use the value in one
// expression.
const Json& object(const Json& value, const char* what) {
    if (!value.is_object()) typeMismatch(what, value);
    return value;
}

const Json& array(const Json& value, const char* what) {
    if (!value.is_array()) typeMismatch(what, value);
    return value;
}

std::string string(const Json& value) {
    if (!value.is_string()) typeMismatch("a string", value);
    return value.get_ref<const std::string&>();
}

bool boolean(const Json& value) {
    if (!value.is_boolean()) typeMismatch("a boolean", value);
    return value.get<bool>();
}

std::int64_t integerIn(const Json& value, std::int64_t min, std::int64_t max) {
    // Unsigned numbers come first because the library reports them as integers too, and reading
    // one above 2^63 - 1 as int64 would wrap to a negative value.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(max))
            dataCorrupted("Number " + std::to_string(u) + " does not fit");
        return static_cast<std::int64_t>(u);
    }
    std::int64_t v = 0;
    if (value.is_number_integer()) {
        v = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // A float with a whole value passes, so 3.0 reads as 3 while 3.5 is refused. The checks
        // precede the cast because casting an out-of-range double is undefined.
        double d = value.get<double>();
        // 2^63 itself is not representable as int64; the bound is exclusive.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            dataCorrupted("Number " + value.dump() + " is not an integer that fits");
        v = static_cast<std::int64_t>(d);
    } else {
        typeMismatch("an integer", value);
    }
    if (v < min || v > max) dataCorrupted("Number " + std::to_string(v) + " does not fit");
    return v;
}

std::int64_t int64(const Json& value) {
    return integerIn(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::uint64_t uint64(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        // The cast below would wrap a negative number: -1 would become 18446744073709551615.
        if (v < 0) dataCorrupted("Number " + std::to_string(v) + " does not fit");
        return static_cast<std::uint64_t>(v);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0)
            dataCorrupted("Number " + value.dump() + " is not an integer that fits");
        return static_cast<std::uint64_t>(d);
    }
    typeMismatch("an integer", value);
}

double number(const Json& value) {
    if (!value.is_number()) typeMismatch("a number", value);
    return value.get<double>();
}

std::vector<std::string> strings(const Json& value) {
    array(value, "an array of strings");
    std::vector<std::string> out;
    out.reserve(value.size());
    // One element that is not a string throws, so no partial list is returned.
    for (const auto& e : value) out.push_back(string(e));
    return out;
}

const Json& required(const Json& obj, const char* key) {
    // On a value that is not an object find yields end, so it reports a missing key and not a type
    // mismatch.
    auto it = obj.find(key);
    if (it == obj.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, std::string("No value for key \"") + key + "\"");
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, std::string("Null value for key \"") + key + "\"");
    return *it;
}

const Json* optional(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace kiv::json
