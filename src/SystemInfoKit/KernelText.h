// Small readers for the kernel's text files: whole files read in one call, and numbers that must
// fit their type or count as absent, never wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::kerneltext {

// The whole file, or none when it cannot be opened or read. Files of /proc report no size, so
// this reads until the end.
std::optional<std::string> read(const std::string& path);
// The target of a symbolic link, or none.
std::optional<std::string> readLink(const std::string& path);

// ASCII digits only, the whole text (surrounding blanks allowed), inside the type.
std::optional<std::uint64_t> unsignedNumber(std::string_view text);
std::optional<std::int64_t> signedNumber(std::string_view text);
// A decimal number such as "12.50".
std::optional<double> decimal(std::string_view text);

// Splits on runs of spaces and tabs.
std::vector<std::string_view> fields(std::string_view line);
// The lines of a text, without their line breaks.
std::vector<std::string_view> lines(std::string_view text);

// "Key:   1234 kB" lines, as /proc/meminfo and /proc/<pid>/status write them: the value of `key`
// in bytes when the line carries "kB", else as written; none when missing or out of range.
std::optional<std::int64_t> keyedValue(std::string_view text, std::string_view key);

// a + b and a * b inside 64 bits, or none.
std::optional<std::int64_t> add(std::optional<std::int64_t> a, std::optional<std::int64_t> b);
std::optional<std::int64_t> multiply(std::int64_t a, std::int64_t b);

// The names of a folder that are all digits, as numbers in ascending order: the processes of /proc.
std::vector<std::int32_t> numericEntries(const std::string& folder);

}  // namespace kiv::kerneltext
