// The CPU architectures an executable was built for, read from its Mach-O header. Only the first
// 4 KiB are read, so a universal file names the slices whose entries lie there.
#pragma once

#include <set>
#include <string>

namespace kiv::MachO {

// "i386", "x86_64", "arm" and "arm64" (arm64e counts as arm64); other CPU types add nothing. Any
// failure gives the empty set.
std::set<std::string> architectures(const std::string& path);

}  // namespace kiv::MachO
