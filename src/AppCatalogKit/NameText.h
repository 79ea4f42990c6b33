// Small text rules shared by the finders that match file names against app identifiers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::nametext {

// The number of code points of valid UTF-8; bytes otherwise.
std::size_t characterCount(std::string_view text);
// One plain path component: not empty, not "." or "..", no "/" and no NUL. Texts taken from an
// app's own files are joined into paths only when they pass this.
bool isPlainComponent(std::string_view text);
// An identifier with at least three non-empty dot-separated parts ("org.acme.editor") may claim
// names that extend it after a dot; a shorter one ("com", "com.google") names a maker or less,
// and claims only names equal to it or to it with a known suffix.
bool ownsPrefix(std::string_view identifier);
// `name` (lower-cased) is the identifier (lower-cased) followed by one of the suffixes, or, for
// one that owns its prefix, the identifier followed by a dot and more.
bool claims(std::string_view identifier, std::string_view name, const std::vector<std::string>& suffixes);

}  // namespace kiv::nametext
