// Fetch against a real HTTPS server on loopback whose certificate authority is made at run time.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "NetworkingKit/Fetch.h"
#include "NetworkingKit/URLError.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Outcome = std::variant<std::string, Fetch::Failure>;

// GoogleTest builds a fresh fixture for each test, so no test shares a server or a session with
// another.
class FetchTest : public ::testing::Test {
protected:
    FetchTest() : session_(trusting(server_)) {}

    // Starts from the client's own settings and changes only the trusted authority, so the tests
    // run under the same remaining rules as `Fetch` sets for itself.
    static HttpSettings trusting(const test::HttpsTestServer& server) {
        HttpSettings settings = Fetch::sessionSettings();
        settings.trustedCertificates = server.caFile();
        return settings;
    }

    // Turns a thrown `Failure` into a value, so that a table can list good answers and failures
    // side by side and compare both with `==`. Any other exception passes through and fails the
    // test.
    Outcome fetch(const std::string& url, std::int64_t maxBytes = 1000) {
        try {
            return Fetch::data(session_, url, maxBytes);
        } catch (const Fetch::Failure& failure) {
            return failure;
        }
    }

    // Names in a folder, to show that no temporary file stays behind.
    static std::vector<std::string> entries(const std::string& folder) { return test::entries(folder); }

    // Must stay declared before `session_`: members are initialised in this order, and the
    // session's settings need the running server's certificate file.
    test::HttpsTestServer server_;
    HttpSession session_;
};

TEST(FetchAddresses, OnlyHttpsIsSecure) {
    // Only the scheme counts, in any mix of cases. A missing or empty address, "https" further
    // along in the address, and a longer scheme that merely begins with it are all insecure.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false},
        {"", false},
        {"http://example.com/a", false},
        {"file:///tmp/a", false},
        {"example.com/https", false},
        {"httpsx://example.com", false},
        {"https://example.com/a", true},
        {"HTTPS://example.com/a", true},
        {"HtTpS://example.com", true},
    };
    for (const auto& [url, secure] : cases) EXPECT_EQ(Fetch::isSecure(url), secure) << url.value_or("(none)");
}

TEST(FetchAddresses, PlainAddressesAreRefusedBeforeAnyRequest) {
    // A request to this host could only fail as a network error, so notSecure shows none was made.
    for (const std::string url : {"http://nowhere.invalid/a", "ftp://nowhere.invalid/a", "nowhere.invalid/a"}) {
        try {
            // No session is passed, so this takes the overload that uses the shared one. Reaching
            // the next line means that nothing was thrown.
            Fetch::data(url, 10);
            ADD_FAILURE() << url;
        } catch (const Fetch::Failure& failure) {
            EXPECT_EQ(failure, Fetch::Failure::notSecure()) << url;
            EXPECT_STREQ(failure.what(), "Only secure (https) addresses are used.");
        }
    }
}

TEST_F(FetchTest, AnswersAndFailures) {
    // An answer without a body is a success with an empty string, while 304 is a failure like 404.
    // Redirects are followed, but each target must be https too: the same path gives three bytes
    // over https and `notSecure` over http.
    const std::vector<std::pair<std::string, Outcome>> cases = {
        {"/bytes/5", std::string("kkkkk")},
        {"/status/204", std::string()},
        {"/status/404", Fetch::Failure::status(404)},
        {"/status/500", Fetch::Failure::status(500)},
        {"/status/304", Fetch::Failure::status(304)},
        {"/redirect/https/bytes/3", std::string("kkk")},
        {"/redirect/http/bytes/3", Fetch::Failure::notSecure()},
        {"/agent", std::string("KivTidewell")},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(fetch(server_.url(path)), expected) << path;
    // An https server answering in a version the client does not speak is a network failure with
    // the client's message, not an insecure address.
    const Outcome odd = fetch(server_.url("/unknown-version"));
    // Must stop the test here, since `std::get` on the wrong alternative would throw instead of
    // showing a clear failure.
    ASSERT_TRUE(std::holds_alternative<Fetch::Failure>(odd));
    EXPECT_EQ(std::get<Fetch::Failure>(odd).kind(), Fetch::Failure::Kind::network) << std::get<Fetch::Failure>(odd).what();
    try {
        Fetch::data(session_, server_.url("/status/404"), 100);
        ADD_FAILURE() << "a 404 answer succeeded";
    } catch (const Fetch::Failure& failure) {
        EXPECT_STREQ(failure.what(), "The server answered with code 404.");
    }
}

TEST_F(FetchTest, TheLimitHoldsAtExactlyItsSize) {
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999. For 0 the
    // second check uses a limit of -1, which even an empty answer exceeds. 300000 bytes can't fit
    // in one TLS record, which holds at most 16 KB, so there the limit has to apply to the sum of
    // the pieces.
    for (const std::int64_t n : {0, 1, 1000, 300000}) {
        const std::string path = "/bytes/" + std::to_string(n);
        EXPECT_EQ(fetch(server_.url(path), n), Outcome(std::string(static_cast<size_t>(n), 'k'))) << n;
        EXPECT_EQ(fetch(server_.url(path), n - 1), Outcome(Fetch::Failure::tooLarge())) << n;
    }
    EXPECT_STREQ(Fetch::Failure::tooLarge().what(), "The answer is larger than expected.");
}

TEST_F(FetchTest, AnEndlessAnswerIsCutOffAtTheLimit) {
    const auto start = std::chrono::steady_clock::now();
    // The limit is 1 MiB. As the answer has no end, the size can't be checked after the transfer;
    // it has to be checked while bytes arrive, or this call would not return. The time bound also
    // catches a cut-off that comes far too late.
    EXPECT_EQ(fetch(server_.url("/endless"), 1 << 20), Outcome(Fetch::Failure::tooLarge()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(FetchTest, TransportFailuresCarryTheClientsMessage) {
    // The shared session trusts only the system's authorities, not the one made for this test.
    try {
        Fetch::data(server_.url("/bytes/1"), 10);
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const Fetch::Failure& failure) {
        EXPECT_EQ(failure.kind(), Fetch::Failure::Kind::network);
        // The wording belongs to the client library and may vary, so only its presence is checked.
        EXPECT_NE(std::string(failure.what()), "");
    }
    // A port that nothing listens on: bind one, note it, close it.
    const auto port = test::shell("python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
                                  "print(s.getsockname()[1])'");
    // Binding to port 0 lets the system choose a free port, and the socket closes when Python
    // exits. The printed number ends in a line feed, which has to be cut off before it goes into
    // the address.
    const Outcome refused = fetch("https://127.0.0.1:" + port.out.substr(0, port.out.find('\n')) + "/a");
    ASSERT_TRUE(std::holds_alternative<Fetch::Failure>(refused));
    EXPECT_EQ(std::get<Fetch::Failure>(refused).kind(), Fetch::Failure::Kind::network);
}

TEST_F(FetchTest, TransfersRunAtTheSameTime) {
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<Outcome> outcomes(8, Outcome(std::string()));
    for (size_t i = 0; i < outcomes.size(); ++i)
        threads.emplace_back([&, i] { outcomes[i] = fetch(server_.url("/bytes/" + std::to_string(1000 + i)), 5000); });
    for (auto& t : threads) t.join();
    // Each transfer asks for a different length, 1000 to 1007 bytes, so an answer delivered to the
    // wrong caller would show.
    for (size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], Outcome(std::string(1000 + i, 'k'))) << i;
}

TEST_F(FetchTest, DownloadReplacesTheDestinationOnlyWhenTheAnswerIsGood) {
    test::TempDir dir;
    const std::string destination = test::writeFile(dir / "file", "old");

    // The limit equals the size of the answer, so a download has the same inclusive limit as a
    // fetch.
    Fetch::download(session_, server_.url("/bytes/7"), destination, 7);
    EXPECT_EQ(test::readFile(destination), "kkkkkkk");

    // Puts the old content back, so that the refusals below have something to leave untouched.
    test::writeFile(destination, "old");
    const std::vector<std::pair<std::string, Fetch::Failure>> refusals = {
        {"/bytes/8", Fetch::Failure::tooLarge()},
        {"/endless", Fetch::Failure::tooLarge()},
        {"/status/404", Fetch::Failure::status(404)},
        {"/redirect/http/bytes/1", Fetch::Failure::notSecure()},
    };
    for (const auto& [path, failure] : refusals) {
        try {
            Fetch::download(session_, server_.url(path), destination, 7);
            ADD_FAILURE() << path;
        } catch (const Fetch::Failure& thrown) {
            EXPECT_EQ(thrown, failure) << path;
        }
        // A refused download must leave the old file as it was and no partial file next to it,
        // even when it is cut off midway as with the endless answer.
        EXPECT_EQ(test::readFile(destination), "old") << path;
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"file"}) << path;
    }

    // An empty answer is still a good one, so it replaces the old content with an empty file.
    Fetch::download(session_, server_.url("/status/204"), destination, 7);
    EXPECT_EQ(test::readFile(destination), "");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"file"});
}

TEST_F(FetchTest, DownloadIntoAMissingFolderFailsWithTheFileSystemsError) {
    test::TempDir dir;
    try {
        // The server's answer is fine here and only the destination is wrong, so the error is a
        // `std::system_error` and not a `Fetch::Failure`. Callers of `download` have to expect
        // both kinds.
        Fetch::download(session_, server_.url("/bytes/3"), dir / "missing/file", 10);
        ADD_FAILURE() << "downloaded into a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // A destination that is a folder cannot be replaced by the file; the folder stays.
    test::makeDirs(dir / "folder/inside");
    EXPECT_THROW(Fetch::download(session_, server_.url("/bytes/3"), dir / "folder", 10), std::system_error);
    EXPECT_TRUE(test::exists(dir / "folder/inside"));
    // The single name left shows that the failed replacement also cleaned up after itself.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"folder"});
}

TEST(URLErrors, CurlResultsFallIntoTheThreeGroups) {
    using G = URLError::Group;
    // The rows give curl's own result numbers. They are mapped in two steps, `fromCurl` and then
    // `groupOf`, and a number with no mapping must land in `other` instead of failing.
    const std::vector<std::pair<int, G>> cases = {
        {6, G::connection},    // could not resolve host
        {7, G::connection},    // could not connect
        {28, G::connection},   // timed out
        {56, G::connection},   // receive error
        {35, G::security},     // TLS handshake failed
        {60, G::security},     // peer certificate not verified
        {1, G::other},         // unsupported protocol: a redirect to http
        {3, G::other},         // malformed address
        {47, G::other},        // too many redirects
        {9999, G::other},      // a code this build does not know
    };
    for (const auto& [curl, group] : cases) EXPECT_EQ(URLError::groupOf(URLError::fromCurl(curl)), group) << curl;
}

}  // namespace
}  // namespace kiv
