/*
 * Writes executable headers byte by byte into temporary files and checks which architecture names
 * MachO::architectures reads back from them. Two small writers lay down 32-bit words in either
 * byte order, universal and thin build headers from those, and a table of cases sends the results
 * through real files. Input that is no readable header, such as a script, a folder, a missing path
 * or a pipe, must give an empty set.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AppCatalogKit/MachO.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Bytes = std::string;
using Names = std::set<std::string>;

// The 64-bit types are the 32-bit ones with 0x01000000 added: 7 becomes 0x01000007 and 12 becomes
// 0x0100000C.
constexpr std::uint32_t i386 = 7, x86_64 = 0x01000007, arm = 12, arm64 = 0x0100000C, powerPC = 18;

// Shifts by 24, 16, 8 and 0, and the cast keeps the low byte, so 0xCAFEBABE is stored as CA FE BA
// BE.
void putBig(Bytes& b, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<char>(v >> (8 * k)));
}
// Stores the low byte first, so 0xFEEDFACF becomes CF FA ED FE.
void putLittle(Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
}

// A universal header whose entries are `entrySize` bytes apart, each naming one CPU type and
// subtype 0; `claimed` is the count written into the header.
Bytes universal(std::uint32_t magic, std::size_t entrySize, const std::vector<std::uint32_t>& cpus,
                std::uint32_t claimed) {
    Bytes b;
    putBig(b, magic);
    putBig(b, claimed);
    for (std::uint32_t cpu : cpus) {
        Bytes entry;
        putBig(entry, cpu);
        // Everything after the CPU type is zero, the place and size of the slice included, so the
        // names have to come from the CPU type alone.
        entry.resize(entrySize, '\0');
        b += entry;
    }
    return b;
}
Bytes universal(std::uint32_t magic, std::size_t entrySize, const std::vector<std::uint32_t>& cpus) {
    return universal(magic, entrySize, cpus, static_cast<std::uint32_t>(cpus.size()));
}

// A thin header as compilers write it: magic and CPU type little-endian.
Bytes thin(std::uint32_t magic, std::uint32_t cpu, std::uint32_t subtype) {
    Bytes b;
    putLittle(b, magic);
    putLittle(b, cpu);
    putLittle(b, subtype);
    b.resize(64, '\0');
    return b;
}

TEST(MachO, NamesTheArchitecturesOfHeadersOnDisk) {
    // Twenty entries in all, with arm64 in the last four. A reader that went past the sixteenth
    // would report arm64 as well.
    std::vector<std::uint32_t> sixteenI386AndFourArm64(16, i386);
    sixteenI386AndFourArm64.insert(sixteenI386AndFourArm64.end(), 4, arm64);
    // The header takes 8 bytes and the first entry 20, so the second CPU type fills bytes 28 to
    // 31. The two truncated cases cut just before and just after the last of these.
    const Bytes twoSlices = universal(0xCAFEBABE, 20, {x86_64, arm64});
    // PowerPC has no name in the results, neither here nor in the universal case, where it is the
    // unknown type.
    Bytes bigEndianPowerPC;
    putBig(bigEndianPowerPC, 0xFEEDFACE);
    putBig(bigEndianPowerPC, powerPC);
    bigEndianPowerPC.resize(64, '\0');

    struct Case {
        const char* what;
        Bytes contents;
        Names expected;
    } cases[] = {
        {"universal, 20-byte entries", twoSlices, {"x86_64", "arm64"}},
        {"universal, 32-byte entries", universal(0xCAFEBABF, 32, {x86_64, arm64}), {"x86_64", "arm64"}},
        {"universal with all four known types and one unknown", universal(0xCAFEBABE, 20, {i386, powerPC, arm, x86_64, arm64}),
         {"i386", "arm", "x86_64", "arm64"}},
        {"header claiming 20 entries: only the first 16 are read",
         universal(0xCAFEBABE, 20, sixteenI386AndFourArm64), {"i386"}},
        {"claims more entries than it holds", universal(0xCAFEBABE, 20, {arm64}, 3), {"arm64"}},
        // Entry 1's CPU type ends at byte 32: one byte short leaves it out, exactly enough reads it.
        {"truncated inside the second entry", twoSlices.substr(0, 31), {"x86_64"}},
        {"truncated just after the second CPU type", twoSlices.substr(0, 32), {"x86_64", "arm64"}},
        {"thin 64-bit arm64", thin(0xFEEDFACF, arm64, 0), {"arm64"}},
        {"thin arm64e (another subtype)", thin(0xFEEDFACF, arm64, 2), {"arm64"}},
        {"thin 32-bit i386", thin(0xFEEDFACE, i386, 3), {"i386"}},
        {"big-endian PowerPC", bigEndianPowerPC, {}},
        {"seven bytes", twoSlices.substr(0, 7), {}},
        {"empty", "", {}},
        {"shell script", "#!/bin/sh\necho hello\n", {}},
    };
    test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        std::string path = test::writeFile(dir / ("exec" + std::to_string(n++)), c.contents, 0755);
        EXPECT_EQ(MachO::architectures(path), c.expected) << c.what;
    }
    EXPECT_EQ(MachO::architectures(dir / "missing"), Names{});
    EXPECT_EQ(MachO::architectures(dir.path()), Names{}) << "a folder";
}

// Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does here,
// so a plain open would hang the test instead of failing it.
TEST(MachO, DoesNotWaitOnAPipe) {
    test::TempDir dir;
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(MachO::architectures(fifo), Names{});
}

}  // namespace
}  // namespace kiv
