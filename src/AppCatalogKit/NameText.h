// Small text rules shared by the finders that match file names against app identifiers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv::nametext {

// The number of code points of valid UTF-8; bytes otherwise.
std::size_t characterCount(std::string_view text);
// One plain path component: not empty, not "." or "..", no "/" and no NUL. Texts taken from an
// app's own files are joined into paths only when they pass this.
bool isPlainComponent(std::string_view text);

}  // namespace kiv::nametext
