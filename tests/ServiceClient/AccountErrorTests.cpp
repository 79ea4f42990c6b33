// The sentences of the client's errors, the reading of the service's error answers, and the host
// list of a build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceClient/AccountAPI.h"
#include "ServiceClient/AccountError.h"

namespace kiv {
namespace {

// The service's own message comes first. Without one, 429 has its own sentence and other codes
// share a general one that names the code. The detail of an offline error, such as "code 503", is
// left out of the sentence.
TEST(AccountError, EveryCaseHasItsSentence) {
    const std::vector<std::pair<AccountError, std::string>> cases = {
        {AccountError::server(422, "Name is taken."), "Name is taken."},
        {AccountError::server(429, ""), "Too many tries. Wait a minute and try again."},
        {AccountError::server(429, "Slow down."), "Slow down."},
        {AccountError::server(404, ""), "The Kiv account service answered with code 404. Try again in a moment."},
        {AccountError::offline("code 503"),
         "The Kiv account service cannot be reached. Check the internet connection and try again."},
        {AccountError::unreadable(),
         "The Kiv account service sent an answer this app does not understand. Try again in a moment."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        // what() gives the same text, so code that catches std::exception shows the same sentence.
        EXPECT_EQ(std::string(error.what()), text);
    }
    // Equality takes in the payload as well as the kind and status. The client tests rely on this
    // when they compare whole errors.
    EXPECT_EQ(AccountError::server(404, "a"), AccountError::server(404, "a"));
    EXPECT_NE(AccountError::server(404, "a"), AccountError::server(404, "b"));
    EXPECT_NE(AccountError::offline("no host"), AccountError::offline("code 500"));
}

// The long case, traced: "a" then "z" of the first entry, then its first child, that child's own
// child, then the second child. There "b" gives new text, while "y" repeats a sentence already
// taken and is dropped, as is "q" in the last entry. An entry without constraints still counts as
// readable and gives an empty message, but a list mixing text and objects does not and falls back
// to "error".
TEST(ErrorAnswer, MessageReadersGoInTheirOrder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"message":"Bad batch.","error":"Bad Request"})", "Bad batch."},
        {R"({"message":["first","second"],"error":"Bad Request"})", "first\nsecond"},
        // Constraints by name, then the children depth first, each text once.
        {R"({"message":[
            {"property":"events","constraints":{"z":"events must be a list","a":"events is required"},
             "children":[{"constraints":{"x":"at must be a date"},
                          "children":[{"constraints":{"m":"name is unknown"}}]},
                         {"constraints":{"y":"at must be a date","b":"mb must be whole"}}]},
            {"constraints":{"q":"events is required","r":"app is wrong"}}]})",
         "events is required\nevents must be a list\nat must be a date\nname is unknown\nmb must be whole\napp is wrong"},
        {R"({"message":[{"property":"app"}]})", ""},
        // A message of no readable shape gives way to "error".
        {R"({"message":[{"constraints":{"a":5}}],"error":"Unprocessable Entity"})", "Unprocessable Entity"},
        {R"({"message":["a",{"constraints":{"b":"c"}}],"error":"Mixed"})", "Mixed"},
        {R"({"message":42,"error":"Teapot"})", "Teapot"},
        {R"({"error":"Forbidden"})", "Forbidden"},
        {R"({"statusCode":400})", ""},
        {R"({"error":7})", ""},
        {R"(["message"])", ""},
        {"<html><body>Not found</body></html>", ""},
        {"", ""},
    };
    for (const auto& [body, message] : cases) EXPECT_EQ(ErrorDTO::read(body).message, message) << body;
}

// Neither text nor a fraction is converted. The last value is 2^64 - 1, which must read as none
// and not wrap round to some other code.
TEST(ErrorAnswer, StatusCodeIsReadOnlyWhenWhole) {
    EXPECT_EQ(ErrorDTO::read(R"({"statusCode":422})").statusCode, 422);
    EXPECT_EQ(ErrorDTO::read(R"({"statusCode":"422"})").statusCode, std::nullopt);
    EXPECT_EQ(ErrorDTO::read(R"({"statusCode":4.5})").statusCode, std::nullopt);
    EXPECT_EQ(ErrorDTO::read(R"({"statusCode":18446744073709551615})").statusCode, std::nullopt);
}

TEST(ErrorAnswer, DeepNestingIsReadWithoutRecursion) {
    std::string body = R"({"message":[)";
    // Each step opens an object and a list, so the body nests about 200,000 levels deep. A reader
    // using a stack frame per level could run out of stack.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) body += R"({"constraints":{"a":"deep"},"children":[)";
    // Closes what the loop above opened, innermost first. The line after it closes the message
    // list and the outer object.
    for (int i = 0; i < depth; ++i) body += "]}";
    body += "]}";
    // Every level carries the same text, and repeated texts are kept once, so a single word is
    // left.
    EXPECT_EQ(ErrorDTO::read(body).message, "deep");
}

// Spaces around an entry are trimmed and empty entries dropped, so ";;" adds no host.
TEST(AccountConfigList, HostsAreSplitAtSemicolons) {
    EXPECT_EQ(AccountConfig::fromList("a.example; b.example:8443 ;;c.example").hosts,
              (std::vector<std::string>{"a.example", "b.example:8443", "c.example"}));
    // Separators alone give an empty list, for which the client fails with "no host" without
    // sending anything.
    EXPECT_TRUE(AccountConfig::fromList(" ; ").hosts.empty());
}

}  // namespace
}  // namespace kiv
