// The file flag bits that `RawEntry::flags` carries. They are the system's own names for what macOS
// keeps in its BSD flags; on Linux only immutable and append-only have a source (the statx
// attributes), the rest are never set by the disk readers but can be given by fakes.
#pragma once

#include <cstdint>

namespace kiv::platform::fileflags {

inline constexpr std::uint32_t immutable = 0x00000002;   // user immutable
inline constexpr std::uint32_t appendOnly = 0x00000004;  // user append-only
inline constexpr std::uint32_t hidden = 0x00008000;      // hidden from the file manager
inline constexpr std::uint32_t restricted = 0x00080000;  // protected by the system's integrity guard
inline constexpr std::uint32_t firmlink = 0x00800000;    // a firmlink between system and data volume
inline constexpr std::uint32_t dataless = 0x40000000;    // data lives only in the cloud

// Extended flag: the file may share blocks with clones.
inline constexpr std::uint64_t extMayShareBlocks = 0x1;

}  // namespace kiv::platform::fileflags
