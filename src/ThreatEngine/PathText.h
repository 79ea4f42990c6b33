// The few text tests on paths the malware scan makes. Suffixes and the ".app/" cut ignore the case
// of ASCII letters only, which for these ASCII suffixes is what lower-casing the whole path gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::PathText {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);
// The first position of `needle`, or npos.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle);
// The path without its last component, "/" for a top-level entry and "." for a bare name.
std::string parent(const std::string& path);
// "~" and the rest when the path lies below the home folder, else the path itself.
std::string shownWithHome(const std::string& path, const std::string& home);

}  // namespace kiv::PathText
