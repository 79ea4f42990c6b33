// The rule updater against a real HTTPS server on loopback, with packs signed at run time and the
// store's cache in a temporary folder.
#include <gtest/gtest.h>

#include <variant>

#include "CleanerCore/Log.h"
#include "NetworkingKit/URLError.h"
#include "RuleSigning.h"
#include "RulesKit/RuleUpdater.h"
#include "TestSupport/HttpsTestServer.h"
#include "kiv/BuildSettings.h"

namespace kiv {
namespace {

// The build number the store is told it runs in. A pack whose minimum is 51 is refused as needing
// a newer app, while packs made without a minimum pass.
constexpr std::int64_t appBuild = 50;
const std::string host = BuildSettings::webHost;
const std::string unexpected = host + " did not answer as expected. Try again later.";
const std::string unsafe = "The rules offered did not pass the safety check, so the current rules stay in use.";
const std::string somethingWrong = "Something went wrong. Try again later.";

using Outcome = RuleUpdater::Outcome;

class RuleUpdaterTest : public ::testing::Test {
protected:
    // Passing the server's CA file is what lets its certificate be accepted; the case for an
    // untrusted certificate builds its updater without it. Updaters made here share one store, so
    // a pack adopted through one is current for the others.
    RuleUpdater updater(const std::string& address) const { return RuleUpdater(store_, address, server_.caFile()); }
    RuleUpdater updaterFor(const std::string& path) const { return updater(server_.url(path)); }

    // Serves `bytes` as /files/NAME.
    std::string serve(const std::string& name, const std::string& bytes) const {
        test::writeFile(server_.filesFolder() + "/" + name, bytes);
        return "/files/" + name;
    }

    // A signed file of this pack made exactly `size` bytes long with white space after the JSON.
    std::string padded(const std::string& pack, size_t size) const {
        // White space after the JSON leaves the payload and signature as they were, so only the
        // length differs. The size must not be below the file's own length, or resize would cut
        // the JSON.
        std::string file = signer_.signedFile(pack);
        file.resize(size, ' ');
        return file;
    }

    ScopedLogCapture quiet_;  // the store's notices stay out of the test output
    test::HttpsTestServer server_;
    test::TempDir dir_;
    test::RuleSigner signer_;
    // Has to come after dir_ and signer_, because members are initialised in the order they are
    // declared and this initialiser uses both. The store starts with version 2, so version 3 is
    // the smallest pack that counts as newer.
    std::shared_ptr<RulePackStore> store_ = std::make_shared<RulePackStore>(
        decodeRulePack(test::packJSON(2)), dir_ / "support/rules.signed.json", appBuild, signer_.publicKeyBase64());
};

TEST(RuleUpdaterAddress, TheDefaultAddressNamesTheMakersHost) {
    EXPECT_EQ(RuleUpdater::defaultAddress(), "https://" + host + "/downloads/tidewell-mac/rules.signed.json");
    EXPECT_EQ(RuleUpdater::maximumBytes, 2'000'000);
}

TEST_F(RuleUpdaterTest, ANewerPackIsAdoptedOnceThenAlreadyCurrent) {
    const std::string file = signer_.signedFile(test::packJSON(3));
    const RuleUpdater u = updaterFor(serve("rules.signed.json", file));
    // A capture of its own, apart from the fixture's, so that the two checks below can be compared
    // with the exact lines they log: adopting version 3 logs one line and the second check logs
    // none.
    ScopedLogCapture log;
    EXPECT_EQ(u.check(), Outcome(RuleUpdater::Updated{3}));
    EXPECT_EQ(store_->current().version, 3);
    // The cache holds the signed file byte for byte, not the decoded pack, so its signature can be
    // checked again later.
    EXPECT_EQ(test::readFile(store_->cacheURL()), file);
    EXPECT_EQ(u.check(), Outcome(RuleUpdater::AlreadyCurrent{}));
    EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[rules] Rule pack 3 in use"});
    // Redirects within https are followed.
    EXPECT_EQ(updaterFor("/redirect/https" + serve("newer", signer_.signedFile(test::packJSON(4)))).check(),
              Outcome(RuleUpdater::Updated{4}));
}

TEST_F(RuleUpdaterTest, EveryFailureEndsWithItsSentenceAndOneLogLine) {
    // A second signer with a key pair of its own: its files are well formed, but the store holds
    // the other signer's public key.
    test::RuleSigner stranger;
    const std::string good = serve("good", signer_.signedFile(test::packJSON(3)));
    // Binding to port 0 makes the system pick a free port. Python then exits and releases it, so a
    // connection to that number finds no listener.
    const auto closedPort = test::shell("python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                                        "print(s.getsockname()[1])'").out;
    const std::string httpsOf = server_.url(good);
    const std::vector<std::tuple<const char*, RuleUpdater, std::string>> cases = {
        {"204", updaterFor("/status/204"), unexpected},
        {"304", updaterFor("/status/304"), unexpected},
        {"404", updaterFor("/status/404"), unexpected},
        {"500", updaterFor("/status/500"), unexpected},
        {"redirect to http", updaterFor("/redirect/http" + good), unexpected},
        {"2,000,001 bytes", updaterFor(serve("big", padded(test::packJSON(3), 2'000'001))), unexpected},
        {"scheme in capitals", updater("HTTPS" + httpsOf.substr(5)), unexpected},
        {"plain http", updater("http" + httpsOf.substr(5)), unexpected},
        {"no scheme", updater(httpsOf.substr(8)), unexpected},
        {"nothing listens",
         updater("https://127.0.0.1:" + closedPort.substr(0, closedPort.find('\n')) + "/rules.signed.json"),
         "This Mac could not reach " + host + ". Check the internet connection and try again."},
        {"certificate not trusted", RuleUpdater(store_, httpsOf),
         "The connection to " + host + " was not secure, so nothing was downloaded."},
        {"bad signature", updaterFor(serve("stranger", stranger.signedFile(test::packJSON(3)))), unsafe},
        {"not a signed file", updaterFor("/bytes/10"), unsafe},
        {"needs a newer app", updaterFor(serve("future", signer_.signedFile(test::packJSON(3, appBuild + 1)))),
         "The new rules need a newer version of Kiv Tidewell. Update the app to get them."},
        {"missing file address", updater("file://" + (dir_ / "missing.json")), somethingWrong},
    };
    // The cases share one store and run in turn, so each must leave version 2 in use and no cache
    // file behind; a pack adopted by mistake would also upset the cases after it. The fresh
    // capture ties the single log line to its own case.
    for (const auto& [name, u, message] : cases) {
        ScopedLogCapture log;
        EXPECT_EQ(u.check(), Outcome(RuleUpdater::Failed{message})) << name;
        const auto lines = log.sink().lines();
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_TRUE(lines[0].starts_with("[rules] Rule check failed: ")) << lines[0];
        EXPECT_EQ(log.sink().records()[0].level, LogLevel::error) << name;
        EXPECT_EQ(store_->current().version, 2) << name;
        EXPECT_FALSE(test::exists(store_->cacheURL())) << name;
    }
}

TEST_F(RuleUpdaterTest, ExactlyTheLimitIsHandedToTheStore) {
    // The limit is inclusive: 2,000,000 bytes equals maximumBytes and is adopted, while the
    // 2,000,001 bytes in the failure table are refused.
    const std::string file = padded(test::packJSON(3), 2'000'000);
    EXPECT_EQ(updaterFor(serve("rules", file)).check(), Outcome(RuleUpdater::Updated{3}));
    EXPECT_EQ(test::readFile(store_->cacheURL()), file);
}

TEST_F(RuleUpdaterTest, AFileAddressIsReadWholeWithoutALimit) {
    // This is 100 bytes over the limit that applies to downloads, yet the file is adopted. The
    // space in the file name also shows that a file address is accepted without percent-encoding.
    const std::string file = padded(test::packJSON(3), 2'000'100);
    const std::string path = test::writeFile(dir_ / "local copy.json", file);
    EXPECT_EQ(updater("file://" + path).check(), Outcome(RuleUpdater::Updated{3}));
    EXPECT_EQ(test::readFile(store_->cacheURL()), file);
}

TEST_F(RuleUpdaterTest, ACacheThatCannotBeWrittenIsSomethingWrong) {
    // Puts a folder that is not empty where the cache file belongs, so a file cannot take its
    // place. Unlike removed write permission, this also stops a test run by root.
    test::makeDirs(store_->cacheURL() + "/in the way");
    ScopedLogCapture log;
    EXPECT_EQ(updaterFor(serve("rules", signer_.signedFile(test::packJSON(3)))).check(),
              Outcome(RuleUpdater::Failed{somethingWrong}));
    // The pack is valid and newer, but it is not put to use when it cannot be saved, so the pack
    // in memory does not run ahead of the cache.
    EXPECT_EQ(store_->current().version, 2);
}

TEST_F(RuleUpdaterTest, TheRequestNamesTheApp) {
    // The answer is plain text and not a signed file, so download() has to return the body before
    // any signature check; check() could not be used here.
    EXPECT_EQ(updaterFor("/agent").download(), "KivTidewell-macOS");
}

TEST(RuleUpdaterDescribe, ErrorsOutsideTheChecksOwnAreSomethingWrong) {
    // An error that says the pack is not newer has a sentence here, although check() reports the
    // same version as AlreadyCurrent and not as Failed.
    EXPECT_EQ(RuleUpdater::describe(RulePackError::notNewer(3, 3)), "You already have the newest rules.");
    EXPECT_EQ(RuleUpdater::describe(RulePackError::invalidRule("r: the reason is empty")), unsafe);
    EXPECT_EQ(RuleUpdater::describe(URLError(URLError::Code::dataLengthExceedsMaximum, {})), unexpected);
    EXPECT_EQ(RuleUpdater::describe(URLError(URLError::Code::notConnectedToInternet, {})),
              "This Mac could not reach " + host + ". Check the internet connection and try again.");
    // Neither this error nor the system_error below is a RulePackError or a URLError, so both get
    // the general sentence and their own text, such as "disk full", is not shown to the user.
    EXPECT_EQ(RuleUpdater::describe(std::runtime_error("disk full")), somethingWrong);
    EXPECT_EQ(RuleUpdater::describe(std::system_error(std::make_error_code(std::errc::permission_denied))),
              somethingWrong);
}

}  // namespace
}  // namespace kiv
