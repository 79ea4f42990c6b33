// The client against real HTTPS servers on loopback, each standing for one host of the service:
// the order of hosts, what ends a request and what moves on, the answers it reads, and exactly
// what it sends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "CleanerCore/Log.h"
#include "NetworkingKit/URLError.h"
#include "ServiceClient/AccountAPI.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

// GoogleTest finds this printer by argument-dependent lookup, so it stands in the namespace of
// AccountError and not in the unnamed one below, where that lookup would miss it.
void PrintTo(const AccountError& e, std::ostream* os) {
    // Indexed by the numeric value of the kind, so the order must match the enum, and a new kind
    // needs an entry here or the index runs past the end.
    static const char* kinds[] = {"server", "offline", "unreadable"};
    *os << kinds[static_cast<int>(e.kind())] << "(" << e.status() << ", \"" << e.payload() << "\")";
}

namespace {

// The client's own transport, trusting the servers' run-time authorities, and counting requests.
// Also runs `duringFirstAnswer` once, after the first answer is in and before the client reads it.
class CountingTransport final : public HTTPTransport {
public:
    explicit CountingTransport(HttpSettings settings) : inner_(std::move(settings)) {}
    // The interface makes send const, which is why the counter and the hook below are mutable.
    HTTPAnswer send(const HTTPRequest& request) const override {
        // Counted before the inner transport runs, so a send that throws is counted too.
        ++sent;
        HTTPAnswer answer = inner_.send(request);
        // The hook is taken out before it is called, so a request sent from inside the hook passes
        // through here without starting it again. If the inner send throws, this line is not
        // reached and the hook waits for the next answer.
        if (auto hook = std::exchange(duringFirstAnswer, nullptr)) hook();
        return answer;
    }
    mutable std::atomic<int> sent{0};
    mutable std::function<void()> duringFirstAnswer;

private:
    URLSessionTransport inner_;
};

// Written as an entry of the host list, and reused to build the expected log lines, which name the
// host with its port.
std::string host(const test::HttpsTestServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

// Sets what the server answers from now on. Tests call it again between requests to change the
// behaviour of a running server.
void answer(const test::HttpsTestServer& server, const Json& how) { test::writeFile(server.apiAnswerFile(), how.dump()); }

// The server's record holds one JSON document per line, in order of arrival. A file that cannot be
// opened gives an empty list, so "empty" stands for "no request got through".
std::vector<Json> requestsTo(const test::HttpsTestServer& server) {
    std::vector<Json> out;
    std::ifstream in(server.apiRequestsFile());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

// Headers are recorded as name and value pairs, so a repeated header shows up twice. Returning all
// the values lets a test compare with a one-element list and so prove that the header was sent
// exactly once.
std::vector<std::string> headerValues(const Json& request, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& field : request["headers"])
        if (strcasecmp(field[0].get<std::string>().c_str(), std::string(name).c_str()) == 0)
            values.push_back(field[1].get<std::string>());
    return values;
}

// No value means the call succeeded. An exception of another type passes through and fails the
// test, so a wrong error type cannot be taken for success.
template <typename F>
std::optional<AccountError> failureOf(F&& call) {
    try {
        call();
    } catch (const AccountError& e) {
        return e;
    }
    return std::nullopt;
}

// Member order matters: transport_ is initialised by calling transport(), which reads trusted_, so
// trusted_ must be declared before it. The constructor body runs after both, so the transport is
// given the path of ca.pem before that file is written; it is there before a test sends its first
// request.
class AccountAPITest : public ::testing::Test {
protected:
    AccountAPITest() {
        // One bundle of both authorities; the third server's stays untrusted.
        test::writeFile(trusted_ / "ca.pem", test::readFile(a_.caFile()) + test::readFile(b_.caFile()));
    }

    std::shared_ptr<CountingTransport> transport(std::chrono::seconds wait = std::chrono::seconds(20)) {
        // Starts from the client's own session settings and changes just the trusted authorities
        // and the time limit, so the rest is tested as the client uses it.
        HttpSettings settings = URLSessionTransport::sessionSettings();
        settings.trustedCertificates = trusted_ / "ca.pem";
        settings.requestTimeout = wait;
        return std::make_shared<CountingTransport>(settings);
    }

    // Takes the transport held at this moment. A test that replaces transport_ must do so before
    // calling this, and clients made from the same one share its request count.
    AccountAPI api(std::vector<std::string> hosts) { return AccountAPI(AccountConfig{std::move(hosts)}, transport_); }

    ScopedLogCapture log_;
    test::HttpsTestServer a_, b_;
    test::TempDir trusted_{"kiv-trust"};
    std::shared_ptr<CountingTransport> transport_ = transport();
};

TEST_F(AccountAPITest, NoHostFailsWithoutARequest) {
    AccountAPI client = api({});
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), AccountError::offline("no host"));
    // A host that makes no address is skipped without a failure of its own.
    AccountAPI spaced = api({"bad host"});
    // The space keeps this entry from forming an address. The result is the same "no host" as for
    // an empty list, not a failure to reach something.
    EXPECT_EQ(failureOf([&] { spaced.post("app-usage/events", Json::object()); }), AccountError::offline("no host"));
    // Both clients share this transport, so zero covers both calls.
    EXPECT_EQ(transport_->sent, 0);
}

TEST_F(AccountAPITest, ServerErrorsMoveOnAndTheAnsweringHostIsTriedFirstNextTime) {
    answer(a_, {{"status", 503}});
    answer(b_, {{"status", 204}});
    AccountAPI client = api({host(a_), host(b_)});
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), std::nullopt);
    // The first request got 503 from index 0 and 204 from index 1, so index 1 is remembered. The
    // next request goes straight there, which gives one request to a and two to b.
    EXPECT_EQ(client.preferred(), 1u);
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), std::nullopt);
    EXPECT_EQ(requestsTo(a_).size(), 1u);
    EXPECT_EQ(requestsTo(b_).size(), 2u);
    EXPECT_EQ(log_.sink().lines().at(0), "[app] Account host " + host(a_) + " failed with 503");

    // The remembered host lives in this object only: a new client starts with the first host.
    AccountAPI fresh = api({host(a_), host(b_)});
    EXPECT_EQ(fresh.preferred(), 0u);

    // The client now starts at b, gets 502, wraps round to a, which still answers 503, and has no
    // host left. The error carries the last code met, hence 503 and not 502.
    answer(b_, {{"status", 502}});
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), AccountError::offline("code 503"));
}

TEST_F(AccountAPITest, TransportFailuresMoveOnAndAClientErrorEndsTheRequest) {
    test::HttpsTestServer untrusted;
    answer(untrusted, {{"status", 204}});
    answer(a_, {{"status", 404}, {"body", R"({"statusCode":404,"message":"No such route."})"}});
    answer(b_, {{"status", 204}});
    // Port 1 on loopback refuses the connection; the untrusted server fails the certificate check.
    AccountAPI client = api({"127.0.0.1:1", host(untrusted), host(a_), host(b_)});
    // The first two hosts fail in transport and are passed over. The third answers 404, which ends
    // the request with the message from its body, so b is not asked although it would have
    // accepted.
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }),
              AccountError::server(404, "No such route."));
    // A host that answers with a client error has still answered, so its index is remembered.
    EXPECT_EQ(client.preferred(), 2u);
    // The certificate check fails during the TLS handshake, before an HTTP request is sent, so the
    // server has nothing to record.
    EXPECT_TRUE(requestsTo(untrusted).empty());
    EXPECT_TRUE(requestsTo(b_).empty());
    const auto lines = log_.sink().lines();
    // Two lines for two unreachable hosts: the 404 is not logged as a host failure. The check is
    // an ASSERT because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[app] Account host 127.0.0.1:1 unreachable: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("[app] Account host " + host(untrusted) + " unreachable: ")) << lines[1];
}

TEST_F(AccountAPITest, EveryHostTimingOutIsOfflineWithTheLastTimeout) {
    // Must come before api(), which copies the pointer. Two hanging hosts at one second each keep
    // the test short, where the fixture's own limit is 20 seconds.
    transport_ = transport(std::chrono::seconds(1));
    answer(a_, {{"hang", true}});
    answer(b_, {{"hang", true}});
    AccountAPI client = api({host(a_), host(b_)});
    const auto failure = failureOf([&] { client.post("app-usage/events", Json::object()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AccountError::Kind::offline);
    // libcurl's words for its time-out, whichever wait ran out.
    EXPECT_TRUE(failure->payload().find("timed out") != std::string::npos ||
                failure->payload().find("too slow") != std::string::npos)
        << failure->payload();
    const auto lines = log_.sink().lines();
    ASSERT_EQ(lines.size(), 2u);
    // The error's payload is the text of the last host tried, the same text that host's log line
    // ends with.
    EXPECT_EQ(lines[1], "[app] Account host " + host(b_) + " unreachable: " + failure->payload());
    // No host answered, so the starting index stays where it was.
    EXPECT_EQ(client.preferred(), 0u);
}

TEST_F(AccountAPITest, AnswersAreReadAsJSONWithinALimit) {
    struct Case {
        Json how;
        // No value means the answer is accepted.
        std::optional<AccountError> outcome;
    };
    // With a success status, any JSON value or an empty body will do, while HTML or 2 MiB of bytes
    // is unreadable. With an error status the status wins: an oversized 403 is still a server
    // error, with an empty message. A list of messages is joined by line breaks. The redirect is
    // expected to end as 404, not as 302.
    const std::vector<Case> cases = {
        {{{"status", 200}, {"body", R"({"accepted":3})"}}, std::nullopt},
        {{{"status", 201}, {"body", "[1,2]"}}, std::nullopt},
        {{{"status", 200}, {"body", "\"fine\""}}, std::nullopt},
        {{{"status", 200}, {"body", ""}}, std::nullopt},
        {{{"status", 200}, {"body", "<html><body>Welcome</body></html>"}}, AccountError::unreadable()},
        {{{"status", 200}, {"bytes", 2 * 1024 * 1024}}, AccountError::unreadable()},
        {{{"status", 422}, {"body", R"({"message":["app must be KIVCLEAN","events must not be empty"]})"}},
         AccountError::server(422, "app must be KIVCLEAN\nevents must not be empty")},
        {{{"status", 403}, {"bytes", 2 * 1024 * 1024}}, AccountError::server(403, "")},
        {{{"status", 409}, {"body", ""}}, AccountError::server(409, "")},
        {{{"status", 302}, {"body", ""}, {"headers", Json::array({Json::array({"Location", "/elsewhere"})})}},
         AccountError::server(404, "")},
    };
    // One client with a single host serves all the cases, so each outcome comes from the answer
    // just set and not from another host.
    AccountAPI client = api({host(a_)});
    for (const auto& c : cases) {
        answer(a_, c.how);
        EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), c.outcome) << c.how.dump();
    }
    int unreadable = 0;
    for (const auto& line : log_.sink().lines())
        if (line.starts_with("[app] Account answer to app-usage/events unreadable: ")) ++unreadable;
    // The HTML page and the 2 MiB body, both with status 200. The oversized 403 is reported as a
    // server error and leaves no such line.
    EXPECT_EQ(unreadable, 2);
}

TEST_F(AccountAPITest, ARequestCarriesExactlyItsHeadersPathAndBodyAndNeverACookie) {
    // The answer sets a cookie, so a transport that kept cookies would show it in the second
    // request.
    answer(a_, {{"status", 200},
                {"body", "{}"},
                {"headers", Json::array({Json::array({"Set-Cookie", "session=abc; Path=/"})})}});
    AccountAPI client = api({host(a_)});
    const Json body = {{"app", "KIVCLEAN"}, {"events", Json::array({{{"name", "app_opened"}}})}};
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", body); }), std::nullopt);
    EXPECT_EQ(failureOf([&] { client.request("DELETE", "app-usage/events"); }), std::nullopt);

    const auto requests = requestsTo(a_);
    // An ASSERT, because both entries are indexed below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/api/app-usage/events");
    EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()), body);
    // The comparison above ignores spacing and this one does not: the text sent must equal a dump
    // without indentation.
    EXPECT_EQ(requests[0]["body"].get<std::string>(), body.dump());  // compact
    EXPECT_EQ(requests[1]["method"], "DELETE");
    EXPECT_EQ(requests[1]["body"], "");
    for (const auto& r : requests) {
        EXPECT_EQ(headerValues(r, "Content-Type"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(headerValues(r, "Accept"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(headerValues(r, "User-Agent"), std::vector<std::string>{"KivTidewell"});
        EXPECT_TRUE(headerValues(r, "Cookie").empty());
        // libcurl can add "Expect: 100-continue" to a request with a body by itself, so its
        // absence has to be checked.
        EXPECT_TRUE(headerValues(r, "Expect").empty());
    }
}

TEST_F(AccountAPITest, ABodyThatIsNotJSONFailsBeforeAnyRequest) {
    AccountAPI client = api({host(a_)});
    // The two bytes are not valid UTF-8, so the value can be built but not written out as JSON
    // text. The failure is reported as an AccountError like the others and not as the JSON
    // library's own exception.
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json{{"name", "\xff\xfe"}}); }), AccountError::unreadable());
    EXPECT_EQ(transport_->sent, 0);
}

TEST_F(AccountAPITest, ARequestFollowsAHostAnotherFoundMeanwhileAndTriesEachHostOnce) {
    answer(a_, {{"status", 500}});
    answer(b_, {{"status", 204}});
    AccountAPI client = api({host(a_), host(b_)});
    // While the first request holds a's 500, a second one runs through a to b and moves the
    // preferred host. The first must then go on to b, not count on from b back to a.
    std::optional<AccountError> inner{AccountError::unreadable()};
    // The result was preset to an error, so a hook that did not run would fail the check on it
    // below.
    transport_->duringFirstAnswer = [&] { inner = failureOf([&] { client.post("app-usage/events", Json::object()); }); };
    EXPECT_EQ(failureOf([&] { client.post("app-usage/events", Json::object()); }), std::nullopt);
    EXPECT_EQ(inner, std::nullopt);
    // The order is a (outer, 500), a (inner, 500), b (inner, 204), b (outer, 204), hence two each.
    // Counting on from the moved index would have sent the outer request to a once more.
    EXPECT_EQ(requestsTo(a_).size(), 2u);
    EXPECT_EQ(requestsTo(b_).size(), 2u);
}

TEST_F(AccountAPITest, SeveralRequestsAtOnce) {
    answer(a_, {{"status", 500}});
    answer(b_, {{"status", 204}});
    AccountAPI client = api({host(a_), host(b_)});
    std::atomic<int> succeeded{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&, i] {
            const auto failure = failureOf([&] { client.post("app-usage/events", Json{{"caller", i}}); });
            // The streamed text is evaluated only when the check fails, and then there is a
            // failure to dereference.
            EXPECT_EQ(failure, std::nullopt) << failure->payload();
            if (!failure) ++succeeded;
        });
    // Joined before anything is counted, so all eight requests are finished.
    for (auto& t : callers) t.join();
    EXPECT_EQ(succeeded, 8);
    // Success can come from b alone, so eight successes mean eight requests there. How many passed
    // through a first depends on timing: at least the earliest one, since the client starts at
    // index 0, and at most eight.
    EXPECT_EQ(requestsTo(b_).size(), 8u);
    EXPECT_GE(requestsTo(a_).size(), 1u);
    EXPECT_EQ(client.preferred(), 1u);
}

}  // namespace
}  // namespace kiv
