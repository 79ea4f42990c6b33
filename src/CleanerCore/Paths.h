// Pure operations on absolute path texts. Containment and depth never look at the disk and never
// fold case; canonically equivalent Unicode spellings count as equal.
#pragma once

#include <string>
#include <string_view>

namespace kiv::Paths {

// realpath when the path exists; otherwise "." and ".." removed as text, links left alone.
std::string canonical(std::string_view path);
// The file-URL standardization: "." and ".." removed, doubled and trailing slashes dropped.
std::string standardized(std::string_view path);
bool isInsideOrEqual(std::string_view path, std::string_view folder);
bool isStrictlyInside(std::string_view path, std::string_view folder);
int depth(std::string_view path);
// folder + "/" + relative, standardized.
std::string appending(std::string_view folder, std::string_view relative);

}  // namespace kiv::Paths
