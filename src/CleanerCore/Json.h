// Strict JSON reading shared by every record with a JSON form. Each reader checks the JSON type
// explicitly and refuses numbers that would truncate or wrap, so a bad document fails as a whole
// with a DecodingError instead of turning into a wrong value.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kiv {

using Json = nlohmann::json;

class DecodingError : public std::runtime_error {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };
    DecodingError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

namespace json {

[[noreturn]] void typeMismatch(const std::string& what, const Json& value);
[[noreturn]] void dataCorrupted(const std::string& description);

const Json& object(const Json& value, const char* what = "object");
const Json& array(const Json& value, const char* what = "array");

std::string string(const Json& value);
bool boolean(const Json& value);
std::int64_t int64(const Json& value);
std::uint64_t uint64(const Json& value);
// A signed integer that must fit the given range, e.g. an index or a 32-bit id.
std::int64_t integerIn(const Json& value, std::int64_t min, std::int64_t max);
double number(const Json& value);
std::vector<std::string> strings(const Json& value);

// The value under a required key; a missing key or null fails.
const Json& required(const Json& object, const char* key);
// The value under an optional key; a missing key and null both read as absent.
const Json* optional(const Json& object, const char* key);

// An enumeration read from its raw text; any other text fails as data corrupted.
template <typename F>
auto rawValue(const Json& value, const char* typeName, F fromRawValue) {
    auto raw = string(value);
    auto v = fromRawValue(raw);
    if (!v) dataCorrupted(std::string("Cannot initialize ") + typeName + " from invalid String value " + raw);
    return *v;
}

template <typename F>
auto requiredAs(const Json& obj, const char* key, F read) {
    try {
        return read(required(obj, key));
    } catch (const DecodingError& e) {
        if (e.kind() == DecodingError::Kind::keyNotFound || e.kind() == DecodingError::Kind::valueNotFound)
            throw;
        throw DecodingError(e.kind(), std::string(key) + ": " + e.what());
    }
}

template <typename F>
auto optionalAs(const Json& obj, const char* key, F read) -> std::optional<decltype(read(obj))> {
    const Json* v = optional(obj, key);
    if (!v) return std::nullopt;
    try {
        return read(*v);
    } catch (const DecodingError& e) {
        throw DecodingError(e.kind(), std::string(key) + ": " + e.what());
    }
}

}  // namespace json
}  // namespace kiv
