/*
 * Checks how the model, processor name, memory size and system name are put together from firmware
 * and kernel text. The first test changes one fake root step by step, so each reading depends on
 * the files written or removed before it. The second gives strings directly to the two text
 * parsers. Memory is not faked: the expected size is that of the running machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "SystemInfoKit/HardwareFacts.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

TEST(HardwareFacts, ModelChipMemoryAndSystemFromFixtures) {
    TempDir root;
    SystemSources sources{root / "proc", root / "sys"};
    // The cast comes first, so the product is formed in 64 bits even where long has only 32.
    const std::int64_t memory = static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);

    // Nothing readable: no values, and the memory the kernel reports all the same.
    HardwareFacts none = HardwareFacts::read(sources, root / "os-release");
    EXPECT_EQ(none, (HardwareFacts{std::nullopt, std::nullopt, memory, std::nullopt}));

    writeFile(root / "sys/class/dmi/id/product_name", "ThinkPad X1 Carbon\n");
    // The length of 24 takes in the 22 characters, the written zero and the literal's own
    // terminator. Without it the string would end before the first zero, and the file would not
    // test the cut.
    writeFile(root / "sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B\0", 24));
    writeFile(root / "proc/cpuinfo",
              "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n\n"
              "processor\t: 1\nmodel name\t: Second\n");
    writeFile(root / "os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // The product name wins over the device tree's model while both exist, and the first of the
    // two model names is taken.
    EXPECT_EQ(HardwareFacts::read(sources, root / "os-release"),
              (HardwareFacts{"ThinkPad X1 Carbon", "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", memory,
                             "Debian GNU/Linux 12 (bookworm)"}));

    // An ARM board has no firmware product name: the device tree's model, cut at its zero byte.
    ::unlink((root / "sys/class/dmi/id/product_name").c_str());
    EXPECT_EQ(HardwareFacts::read(sources, root / "os-release").model, "Raspberry Pi 4 Model B");
    // A blank product name counts as none; bytes that are not UTF-8 are replaced.
    writeFile(root / "sys/class/dmi/id/product_name", " \n");
    writeFile(root / "sys/firmware/devicetree/base/model", "Board \xFF\n");
    EXPECT_EQ(HardwareFacts::read(sources, root / "os-release").model, "Board \uFFFD");

    EXPECT_TRUE(HardwareFacts::read().systemName);  // this machine has an os-release
}

TEST(HardwareFacts, ProcessorNameAndOsReleaseValues) {
    using namespace hardwarefacts;
    EXPECT_EQ(processorName("processor : 0\nmodel name : AMD EPYC\n"), "AMD EPYC");
    EXPECT_EQ(processorName("processor : 0\nBogoMIPS : 50.00\nCPU part : 0xd0c\n"), std::nullopt);  // ARM
    EXPECT_EQ(processorName("model name :\n"), std::nullopt);

    // Quotes of either kind are removed, and escapes inside double quotes lose their backslash.
    // The last matching line wins, the key must match as a whole, and an empty value counts as
    // none.
    const struct {
        const char* text;
        std::optional<std::string> value;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Alpine Linux v3.19'", "Alpine Linux v3.19"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\r\n", "Say \"hi\" \\ $HOME"},
        {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\n", "Second"},
        {"PRETTY_NAMES=\"No\"\nNAME=\"No\"\n", std::nullopt},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(osReleaseValue(c.text, "PRETTY_NAME"), c.value) << c.text;
}
