/*
 * Checks that number parsing takes only whole decimal numbers that fit 64 bits, and that keyed
 * values come out in bytes.
 */
#include <gtest/gtest.h>

#include "SystemInfoKit/KernelText.h"

using namespace kiv::kerneltext;

TEST(KernelText, NumbersMustFitOrCountAsAbsent) {
    EXPECT_EQ(unsignedNumber("18446744073709551615"), 18446744073709551615ull);
    EXPECT_FALSE(unsignedNumber("18446744073709551616"));
    EXPECT_EQ(signedNumber("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(signedNumber("9223372036854775808"));
    // Spaces may surround a number, as below, but not split it.
    for (const char* bad : {"", "-", "+", "1 2", "0x10", "12a", "- 5", "1e3"}) {
        EXPECT_FALSE(signedNumber(bad)) << bad;
        EXPECT_FALSE(unsignedNumber(bad)) << bad;
    }
    EXPECT_EQ(signedNumber(" 42\n"), 42);
    EXPECT_EQ(keyedValue("A: 1 kB\nMemTotal:   2 kB\n", "MemTotal"), 2048);
    // The longer key MemTotalX must not match, and 3 without a unit stays 3.
    EXPECT_EQ(keyedValue("MemTotalX: 1 kB\nMemTotal: 3\n", "MemTotal"), 3);
    EXPECT_FALSE(keyedValue("MemTotal: 18014398509481984 kB\n", "MemTotal"));  // 2^54 KiB leaves 64 bits
    EXPECT_FALSE(keyedValue("MemTotal: -1 kB\n", "MemTotal"));
    EXPECT_FALSE(keyedValue("MemTotal: 1 MB\n", "MemTotal"));
}
