// Byte counts as the user reads them: decimal units for files and disks, binary for memory.
#pragma once

#include <cstdint>
#include <string>

namespace kiv::Bytes {

std::string string(std::int64_t bytes);
std::string memory(std::int64_t bytes);

}  // namespace kiv::Bytes
