// The whole content of a small file (a cache, a queue, a kernel fact), following links as any
// reader of such files does. None when it cannot be opened or read.
#pragma once

#include <optional>
#include <string>

namespace kiv {

std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace kiv
