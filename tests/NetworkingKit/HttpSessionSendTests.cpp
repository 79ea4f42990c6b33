// HttpSession::send, the request with a method, header fields and a body, against the loopback
// HTTPS server.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "NetworkingKit/HttpSession.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// A canned answer goes into the server's answer file, one request goes through a new HttpSession,
// and the checks read the returned transfer and sometimes the server's log of requests. The order
// matters: the answer file must be written before send(), and lastRequest() makes sense only after
// it. The session trusts the test server through its CA file.
class HttpSessionSend : public ::testing::Test {
protected:
    HttpSession session() const {
        HttpSettings settings;
        settings.userAgent = "KivTest";
        settings.trustedCertificates = server_.caFile();
        return HttpSession(settings);
    }
    // The 1000 is the body limit that the 5000-byte answer below runs into. Without a body pointer
    // the pieces are dropped, but the callback still returns true so that the transfer goes on.
    HttpTransfer send(const HttpRequest& request, std::string* body = nullptr) const {
        return session().send(request, 1000, [&](std::string_view piece) {
            if (body) body->append(piece);
            return true;
        });
    }
    // The log holds one JSON object per line, so the last line is the newest request. An empty log
    // makes parse throw, which fails the test.
    nlohmann::json lastRequest() const {
        std::ifstream in(server_.apiRequestsFile());
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return nlohmann::json::parse(last);
    }

    test::HttpsTestServer server_;
};

TEST_F(HttpSessionSend, MethodFieldsAndBodyGoOutAndTheAnswersFieldsComeBack) {
    test::writeFile(server_.apiAnswerFile(),
                    R"({"status":201,"body":"made","headers":[["X-Answer","yes"],["Content-Type","text/plain"]]})");
    std::string body;
    const HttpTransfer t = send({"PUT", server_.url("/api/things/1"), {{"X-Kind", "test"}}, std::string(2000, 'b')}, &body);
    ASSERT_TRUE(t.completed()) << t.errorText;
    EXPECT_EQ(t.status, 201);
    EXPECT_EQ(body, "made");
    bool sawAnswer = false;
    for (const auto& [name, value] : t.headers) sawAnswer |= name == "X-Answer" && value == "yes";
    EXPECT_TRUE(sawAnswer);

    const auto request = lastRequest();
    EXPECT_EQ(request["method"], "PUT");
    EXPECT_EQ(request["path"], "/api/things/1");
    EXPECT_EQ(request["body"], std::string(2000, 'b'));
    std::string kind, agent, expect;
    for (const auto& f : request["headers"]) {
        if (f[0] == "X-Kind") kind = f[1];
        if (f[0] == "User-Agent") agent = f[1];
        // The field may be missing, in which case the string keeps its empty start value and the
        // check below passes.
        if (f[0] == "Expect") expect = f[1];
    }
    EXPECT_EQ(kind, "test");
    EXPECT_EQ(agent, "KivTest");
    EXPECT_EQ(expect, "");  // no waiting for "100 Continue" before the body
}

TEST_F(HttpSessionSend, ARedirectToPlainHttpIsNotFollowed) {
    // Status 307 keeps the method and body, so following it would repeat the POST without TLS on
    // the same port.
    test::writeFile(server_.apiAnswerFile(),
                    R"({"status":307,"headers":[["Location","http://127.0.0.1:)" + std::to_string(server_.port()) +
                        R"(/api/plain"]]})");
    const HttpTransfer t = send({"POST", server_.url("/api/secure"), {}, std::string("{}")});
    EXPECT_EQ(t.curlCode, CURLE_UNSUPPORTED_PROTOCOL);
    // The newest logged path is still the first one, so the redirect's target was not requested.
    EXPECT_EQ(lastRequest()["path"], "/api/secure");
}

TEST_F(HttpSessionSend, TheBodyLimitHoldsForEveryMethod) {
    test::writeFile(server_.apiAnswerFile(), R"({"status":200,"bytes":5000})");
    const HttpTransfer t = send({"POST", server_.url("/api/big"), {}, std::string("{}")});
    EXPECT_TRUE(t.tooLarge);
    // The status line arrives ahead of the body, so it is kept although the body was cut off.
    EXPECT_EQ(t.status, 200);
}

}  // namespace
}  // namespace kiv
