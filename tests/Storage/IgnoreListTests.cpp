/*
 * Checks the ignore list kept in the database: its order, its uniqueness by kind and value,
 * removal by id, and the skipping of rows it cannot interpret. Rules are added through the class
 * and read back whole, except where raw SQL plants kinds the class would not write. Each test
 * starts with a new file, so the first rule added has id 1.
 */
#include <gtest/gtest.h>

#include "DatabaseFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class IgnoreList : public DatabaseFile {};

IgnoreRule rule(IgnoreRule::Kind kind, std::string value, std::string title, double added) {
    return {std::nullopt, kind, std::move(value), std::move(title), dateFromSeconds(added)};
}

TEST_F(IgnoreList, RulesAreNewestFirstAndOnePerKindAndValue) {
    CleanerDatabase db(path);
    db.addIgnoreRule(rule(IgnoreRule::Kind::path, "/Users/ann/Movies", "Movies", 100.5));
    db.addIgnoreRule(rule(IgnoreRule::Kind::bundleID, "com.example.Editor", "Editor", 300));
    db.addIgnoreRule(rule(IgnoreRule::Kind::rule, "junk.user-caches", "Caches", 200));
    // The same value under another kind is another rule; the same kind and value keeps the first.
    db.addIgnoreRule(rule(IgnoreRule::Kind::rule, "/Users/ann/Movies", "As a rule", 50));
    auto again = rule(IgnoreRule::Kind::path, "/Users/ann/Movies", "Films", 400);
    // This id belongs to the stored Movies rule, so an add that honoured it could overwrite that
    // row.
    again.id = 1;
    db.addIgnoreRule(again);

    auto rules = db.ignoreRules();
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0], (IgnoreRule{2, IgnoreRule::Kind::bundleID, "com.example.Editor", "Editor", dateFromSeconds(300)}));
    EXPECT_EQ(rules[1].value, "junk.user-caches");
    // The first title and date stay. Had the repeat replaced them, this rule would carry 400 and
    // lead the list.
    EXPECT_EQ(rules[2], (IgnoreRule{1, IgnoreRule::Kind::path, "/Users/ann/Movies", "Movies", dateFromSeconds(100.5)}));
    EXPECT_EQ(rules[3].title, "As a rule");
}

TEST_F(IgnoreList, RemovingTakesOneRuleAndAnUnknownIdIsNoError) {
    CleanerDatabase db(path);
    db.addIgnoreRule(rule(IgnoreRule::Kind::path, "/a", "A", 1));
    db.addIgnoreRule(rule(IgnoreRule::Kind::path, "/b", "B", 2));
    db.removeIgnoreRule(1);
    // No row has id 99; the call must return without throwing and leave "/b" in place.
    db.removeIgnoreRule(99);
    auto rules = db.ignoreRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].value, "/b");
}

TEST_F(IgnoreList, RowsOfUnknownKindsAreSkipped) {
    { CleanerDatabase db(path); }
    // 'Path' differs from 'path' in case alone and is still unknown. Both unknown rows are newer
    // than the valid one, so reading must carry on past them.
    sql(path, "INSERT INTO ignoreRule (kind, value, title, added) VALUES "
              "('folder', '/x', 'X', 3), ('Path', '/y', 'Y', 2), ('path', '/z', 'Z', 1)");
    CleanerDatabase db(path);
    auto rules = db.ignoreRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].value, "/z");
}

}  // namespace
