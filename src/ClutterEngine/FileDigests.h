// The two content digests the duplicate finder compares: a partial one over a file's size and at
// most its first and last 64 KiB, and a full one over every byte. Both are SHA-256 in lower-case
// hex, the form the hash cache keeps, so digests stored by earlier runs stay comparable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CleanerCore/CleanReport.h"

namespace kiv::digests {

inline constexpr std::int64_t sampleBytes = 0x10000;
// A file of at most this size is covered whole by its partial digest.
inline constexpr std::int64_t partialCoversWhole = 0x20000;
inline constexpr std::int64_t fullChunkBytes = 0x100000;

// The device and inode the walk recorded for a file.
struct WalkedFile {
    std::int64_t device = 0;
    std::uint64_t fileID = 0;
};

// Both digests read only a regular file, never waiting to open it, and, when the walk's record is
// given, only the file the walk saw: a link, a FIFO or another file in its place gives nothing.

// Blocking. The recorded `size` goes in first, so equal bytes of different recorded sizes never
// match; a file now shorter than that size, or one that cannot be read gives nothing.
std::optional<std::string> partialDigest(const std::string& path, std::int64_t size,
                                         const std::optional<WalkedFile>& walked = std::nullopt);

// Blocking. Gives nothing at once when the flag is raised before it starts, and within one chunk
// when it is raised later. `afterChunk` hears the bytes of every chunk read, for tests that stop a
// digest half way.
std::optional<std::string> fullDigest(const std::string& path, const CancellationFlag& cancel,
                                      const std::optional<WalkedFile>& walked = std::nullopt,
                                      const std::function<void(std::int64_t)>& afterChunk = {});

}  // namespace kiv::digests
