// The rule-pack store over a real cache file in a temporary folder, with packs signed at run time.
#include <gtest/gtest.h>

#include <dirent.h>

#include <barrier>
#include <thread>
#include <variant>

#include "CleanerCore/Log.h"
#include "RuleSigning.h"
#include "RulesKit/RulePackStore.h"

namespace kiv {
namespace {

// The store is told it runs in this build. A pack whose minimum build is 50 fits, and one that
// asks for 51 does not.
constexpr std::int64_t appBuild = 50;

using test::entries;

// Each call of store() builds a separate store over the same cache path, which is how the tests
// play a restart of the app. Members are initialised in the order they are declared, so dir_ has
// to stay above cache_, whose path is built from it.
class RulePackStoreTest : public ::testing::Test {
protected:
    RulePackStore store() const { return RulePackStore(bundled_, cache_, appBuild, signer_.publicKeyBase64()); }

    // For offers that should succeed: a RulePackError is recorded as a test failure and gives -1,
    // so the caller's version check fails too.
    std::int64_t acceptVersion(RulePackStore& s, const std::string& bytes) {
        try {
            return s.accept(bytes).version;
        } catch (const RulePackError& error) {
            ADD_FAILURE() << error.what();
            return -1;
        }
    }

    // Turns either outcome into one value, so a table can compare an accepted version or an exact
    // error with a single check. Other exceptions, such as std::system_error from a failed write,
    // pass through.
    std::variant<std::int64_t, RulePackError> offer(RulePackStore& s, const std::string& bytes) {
        try {
            return s.accept(bytes).version;
        } catch (const RulePackError& error) {
            return error;
        }
    }

    ScopedLogCapture quiet_;  // the store's notices stay out of the test output
    test::TempDir dir_;
    test::RuleSigner signer_;
    const RulePack bundled_ = decodeRulePack(test::packJSON(2));
    const std::string cache_ = dir_ / "Application Support/Kiv Tidewell/rules.signed.json";
};

TEST_F(RulePackStoreTest, StartsFromTheCachedPackOnlyWhenItVerifiesIsNewerAndFits) {
    // This pack is newer than the built-in one and gets a good signature below, so the repeated
    // rule id is the one reason left for falling back to version 2.
    Json twice = Json::parse(test::packJSON(5));
    twice["rules"].push_back(twice["rules"][0]);
    test::RuleSigner stranger;
    const std::vector<std::tuple<const char*, std::optional<std::string>, std::int64_t>> cases = {
        {"no cache file", std::nullopt, 2},
        {"same version as built in", signer_.signedFile(test::packJSON(2)), 2},
        {"needs the next build", signer_.signedFile(test::packJSON(3, appBuild + 1)), 2},
        {"needs exactly this build", signer_.signedFile(test::packJSON(3, appBuild)), 3},
        {"newer, any build", signer_.signedFile(test::packJSON(4)), 4},
        {"signed by another key", stranger.signedFile(test::packJSON(4)), 2},
        {"two rules of one id", signer_.signedFile(twice.dump()), 2},
        {"not a signed file", std::string("{\"payload\": 1}"), 2},
        {"empty file", std::string(), 2},
    };
    for (const auto& [name, contents, version] : cases) {
        ::unlink(cache_.c_str());
        // nullopt leaves the path without a file, while an empty string creates a file of no
        // bytes; both must end at the built-in pack.
        if (contents) test::writeFile(cache_, *contents);
        ScopedLogCapture log;
        EXPECT_EQ(store().current().version, version) << name;
        EXPECT_TRUE(log.sink().lines().empty()) << name;
        // Starting up only reads: even a cache file that was turned down keeps its bytes.
        if (contents) {
            EXPECT_EQ(test::readFile(cache_), *contents) << name;
        }
    }
    ::unlink(cache_.c_str());
    EXPECT_EQ(store().current(), bundled_);
}

TEST_F(RulePackStoreTest, AcceptingWritesTheBytesAndTheNextStartFindsThem) {
    RulePackStore s = store();
    // Extra white space outside the payload is kept as offered.
    const std::string offered = signer_.signedFile(test::packJSON(3)) + "\n  ";
    {
        ScopedLogCapture log;
        EXPECT_EQ(s.accept(offered), decodeRulePack(test::packJSON(3)));
        EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[rules] Rule pack 3 in use"});
    }
    EXPECT_EQ(test::readFile(cache_), offered);
    EXPECT_EQ(s.current().version, 3);
    EXPECT_EQ(store().current(), decodeRulePack(test::packJSON(3)));

    // A version must be strictly higher to be taken, so offering 3 again over 3 is refused. The
    // error carries the version in use first, then the offered one.
    EXPECT_EQ(offer(s, offered), (std::variant<std::int64_t, RulePackError>(RulePackError::notNewer(3, 3))));
    // No temporary file may stay beside the cache after a write.
    EXPECT_EQ(entries(dir_ / "Application Support/Kiv Tidewell"), std::vector<std::string>{"rules.signed.json"});
}

TEST_F(RulePackStoreTest, RefusedOffersChangeNothing) {
    RulePackStore s = store();
    const std::string accepted = signer_.signedFile(test::packJSON(5));
    ASSERT_EQ(acceptVersion(s, accepted), 5);
    test::RuleSigner stranger;
    using R = std::variant<std::int64_t, RulePackError>;
    // The first case breaks two rules, version 4 under 5 and build 51 over 50, and fixes which
    // error wins: the build. The pack from the other key has version 9, so only its signature can
    // get it refused.
    const std::vector<std::tuple<const char*, std::string, R>> cases = {
        {"older and too new for the app", signer_.signedFile(test::packJSON(4, appBuild + 1)),
         RulePackError::tooNewForApp(appBuild + 1)},
        {"older", signer_.signedFile(test::packJSON(4)), RulePackError::notNewer(5, 4)},
        {"another key", stranger.signedFile(test::packJSON(9)), RulePackError::badSignature()},
        {"not JSON", "payload", RulePackError::malformed()},
    };
    for (const auto& [name, bytes, expected] : cases) {
        EXPECT_EQ(offer(s, bytes), expected) << name;
        EXPECT_EQ(s.current().version, 5) << name;
        EXPECT_EQ(test::readFile(cache_), accepted) << name;
    }
}

TEST_F(RulePackStoreTest, AFailedWriteKeepsThePackInUse) {
    // This makes the cache path itself a folder with something in it, so a file cannot take its
    // place.
    test::makeDirs(cache_ + "/in the way");
    RulePackStore s = store();
    EXPECT_THROW(s.accept(signer_.signedFile(test::packJSON(3))), std::system_error);
    EXPECT_EQ(s.current(), bundled_);
    EXPECT_EQ(entries(dir_ / "Application Support/Kiv Tidewell"), std::vector<std::string>{"rules.signed.json"});
    EXPECT_TRUE(test::exists(cache_ + "/in the way"));
}

// Either order must end at 4: 3 then 4 accepts both, and 4 then 3 refuses the later offer. If the
// file and the pack in use could change separately, the file might be left at 3 while 4 is in use.
TEST_F(RulePackStoreTest, RacingOffersLeaveTheFileOfThePackInUse) {
    const std::map<std::int64_t, std::string> files = {{3, signer_.signedFile(test::packJSON(3))},
                                                       {4, signer_.signedFile(test::packJSON(4))}};
    for (int round = 0; round < 20; ++round) {
        ::unlink(cache_.c_str());
        RulePackStore s = store();
        std::barrier start(2);
        std::vector<std::thread> threads;
        for (const auto& [version, bytes] : files) {
            // b refers to the string inside the map, not to a loop variable, so it stays valid
            // after the loop moves on.
            threads.emplace_back([&, &b = bytes] {
                start.arrive_and_wait();
                try {
                    s.accept(b);
                } catch (const RulePackError&) {
                }
            });
        }
        // Joining comes before the ASSERT lines, which return on failure; destroying a thread that
        // is still joinable would end the process.
        for (auto& t : threads) t.join();
        ASSERT_EQ(s.current().version, 4) << round;
        ASSERT_EQ(test::readFile(cache_), files.at(4)) << round;
    }
    EXPECT_EQ(entries(dir_ / "Application Support/Kiv Tidewell"), std::vector<std::string>{"rules.signed.json"});
}

}  // namespace
}  // namespace kiv
