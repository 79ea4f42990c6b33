/*
 * Checks that identifier texts can be created at random, read into bytes and written back in one
 * upper-case form, and that malformed texts give no bytes.
 */
#include <gtest/gtest.h>

#include "CleanerCore/UUIDText.h"

using namespace kiv;

TEST(UUIDText, ReadsEitherCaseAndWritesUpperCase) {
    const std::string written = randomUUIDText();
    ASSERT_TRUE(parseUUIDText(written));
    // Getting the same text back shows that random texts are already in the written form.
    EXPECT_EQ(uuidText(*parseUUIDText(written)), written);
    // Position 14 opens the third group, after 8 + 1 + 4 + 1 characters; a 4 there marks a random
    // UUID.
    EXPECT_EQ(written[14], '4');
    EXPECT_NE(randomUUIDText(), written);

    const struct {
        std::string text;
        std::optional<std::string> canonical;
    } cases[] = {
        {"0000abcd-ef00-4000-8000-00000000000f", "0000ABCD-EF00-4000-8000-00000000000F"},
        {"0000ABCD-EF00-4000-8000-00000000000F", "0000ABCD-EF00-4000-8000-00000000000F"},
        {"0000abcd-ef00-4000-8000-00000000000", std::nullopt},    // one digit short
        {"0000abcd-ef00-4000-8000-00000000000fa", std::nullopt},  // one too many
        {"0000abcdef00-4000-8000-00000000000f-", std::nullopt},   // hyphens misplaced
        {"0000abcd-ef00-4000-8000-00000000000g", std::nullopt},
        {"{0000abcd-ef00-4000-8000-00000000000}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bytes = parseUUIDText(c.text);
        // A refused text is compared as an empty value. The row with misplaced hyphens has the
        // right length of 36, so length alone does not decide.
        EXPECT_EQ(bytes ? std::optional(uuidText(*bytes)) : std::nullopt, c.canonical) << c.text;
    }
}
