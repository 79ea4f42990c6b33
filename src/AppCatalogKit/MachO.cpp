/*
 * Names the CPU types in an executable by reading the start of the file once and looking at its
 * magic number. A universal file has a big-endian table with one entry per slice, while a thin
 * file has a single CPU type in little-endian order. Both lead to the same name table. Any other
 * magic number gives the empty set.
 */
#include "AppCatalogKit/MachO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kiv::MachO {

namespace {

constexpr std::size_t headerBytes = 4096;
constexpr std::uint32_t universalMagic = 0xCAFEBABE;
constexpr std::uint32_t universal64Magic = 0xCAFEBABF;
// The little-endian magic numbers as they stand on disk, read big-endian.
constexpr std::uint32_t thin32Magic = 0xCEFAEDFE;
constexpr std::uint32_t thin64Magic = 0xCFFAEDFE;
// Keeps a wild count from driving the loop. Even at 32 bytes an entry, 16 entries end at 8 + 16 *
// 32 = 520, well inside the buffer.
constexpr std::uint32_t maximumEntries = 16;

std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t littleEndian(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// The 0x01000000 bit marks the 64-bit variant of a CPU type: 7 is i386, and 7 with that bit is
// x86_64.
void addName(std::set<std::string>& names, std::uint32_t cpuType) {
    switch (cpuType) {
        case 7: names.insert("i386"); break;
        case 0x01000007: names.insert("x86_64"); break;
        case 12: names.insert("arm"); break;
        case 0x0100000C: names.insert("arm64"); break;
        default: break;
    }
}

}  // namespace

std::set<std::string> architectures(const std::string& path) {
    // Non-blocking, so an executable that is a pipe cannot hold the reader up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    unsigned char data[headerBytes];
    std::size_t length = 0;
    bool failed = false;
    // A read may return fewer bytes than asked for, so it repeats until the buffer is full or the
    // file ends. An interrupted call is tried again.
    while (length < headerBytes) {
        ssize_t n = ::read(fd, data + length, headerBytes - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Both layouts need 8 bytes: the magic number, then the slice count or the CPU type.
    if (failed || length < 8) return {};

    std::set<std::string> names;
    const std::uint32_t magic = bigEndian(data);
    if (magic == universalMagic || magic == universal64Magic) {
        const std::size_t entrySize = magic == universalMagic ? 20 : 32;
        const std::uint32_t count = bigEndian(data + 4);
        for (std::uint32_t i = 0; i < count && i < maximumEntries; ++i) {
            // The CPU type is the first field of an entry. In a 20-byte table the third entry
            // starts at 8 + 2 * 20 = 48.
            const std::size_t at = 8 + i * entrySize;
            if (at + 4 > length) break;
            addName(names, bigEndian(data + at));
        }
    } else if (magic == thin32Magic || magic == thin64Magic) {
        // The bytes 07 00 00 01 read as 0x01000007, which is x86_64.
        addName(names, littleEndian(data + 4));
    }
    return names;
}

}  // namespace kiv::MachO
