// The content signatures of the system's XProtect list: a tree of "all", "any" and file conditions
// that names a file by its name, size, SHA-1 and the byte sequences inside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kiv {

struct FileCondition {
    bool isExecutable = false;  // aims at Mach-O programs or libraries; nothing else ever matches
    std::optional<std::string> name;
    std::optional<std::int64_t> size;
    std::optional<std::vector<std::uint8_t>> pattern;
    std::optional<std::string> identity;  // SHA-1 of the whole file, lower-case hex
    bool operator==(const FileCondition&) const = default;
};

// What a content signature is tested against. The contents are borrowed from the caller.
struct ExaminedFile {
    std::string name;
    std::int64_t size = 0;
    bool isMachO = false;
    std::optional<std::string> sha1;
    std::optional<std::span<const std::uint8_t>> contents;
};

struct XProtectMatch;

namespace xprotect {
struct All {
    std::vector<XProtectMatch> members;
    bool operator==(const All&) const;
};
struct Any {
    std::vector<XProtectMatch> members;
    bool operator==(const Any&) const;
};
}  // namespace xprotect

struct XProtectMatch : std::variant<xprotect::All, xprotect::Any, FileCondition> {
    using All = xprotect::All;
    using Any = xprotect::Any;
    using File = FileCondition;
    using variant::variant;

    const variant& cases() const { return *this; }

    // "all" holds for a non-empty list whose members all hold, "any" when one member holds. A file
    // condition holds for a Mach-O file when every part it gives agrees and it gives at least one;
    // an empty pattern never agrees, since an empty byte sequence would be found in every file.
    bool matches(const ExaminedFile& file) const;
    bool operator==(const XProtectMatch& other) const { return cases() == other.cases(); }
};

bool conditionHolds(const FileCondition& c, const ExaminedFile& file);

struct XProtectSignature {
    std::string name;
    XProtectMatch match;
    bool operator==(const XProtectSignature&) const = default;
};

}  // namespace kiv
