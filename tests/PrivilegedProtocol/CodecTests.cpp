// The command-line argument and the answer text around the JSON: strict Base64, the size limit at
// its exact boundary, white space around an answer, and the errors with their user texts.
#include <gtest/gtest.h>

#include "PrivilegedProtocol/Base64.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "kiv/BuildSettings.h"

namespace kiv {
namespace {

using Op = PrivilegedOperation;

TEST(Base64, StandardPaddedAndStrict) {
    // The lengths cover each padding: one byte over a group of three gives "==", two give "=". The
    // bytes fb ff bring in both "+" and "/", and the zero bytes need an explicit length.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}, {std::string("\0\0\0", 3), "AAAA"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64::encode(bytes), text);
        EXPECT_EQ(base64::decode(text), bytes) << text;
    }
    // Each byte value once, so none is lost or changed on the way through a signed char.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(base64::decode(base64::encode(all)), all);

    // Besides wrong padding, white space and the URL-safe alphabet, this refuses unused bits that
    // are not zero. "Zg==" is the one text for "f"; "Zh==" differs only in the four bits that
    // padding discards, and "Zm9=" likewise in its last two. So no two accepted texts stand for
    // the same bytes.
    const char* refused[] = {"Zg", "Zg=", "Zm8", "Zm9v\n", "Zm9v\r\n", " Zm9v", "Zm 9v", "Zm9\tv", "-_8=", "+_8=",
                             "Zh==", "Zm9=", "Z===", "====", "=Zg=", "Zg==Zg==", "Zm9v====", "Zm9v*A=="};
    for (const char* text : refused) EXPECT_FALSE(base64::decode(text)) << text;
}

// A remove request whose JSON text is exactly jsonBytes long.
PrivilegedRequest requestOfJSONSize(size_t jsonBytes) {
    // The empty path measures everything around it. The numbers must be the same in both requests,
    // since their digits count towards the size.
    PrivilegedRequest probe(501, {Op::Remove{"", 7, 9, RemovalMethod::trash}});
    size_t overhead = PrivilegedCodec::json(probe).size();
    // One byte goes to the slash and the rest to plain letters, which JSON does not escape.
    // `jsonBytes` must be larger than `overhead`, or the unsigned subtraction wraps around.
    PrivilegedRequest request(501, {Op::Remove{"/" + std::string(jsonBytes - overhead - 1, 'a'), 7, 9, RemovalMethod::trash}});
    EXPECT_EQ(PrivilegedCodec::json(request).size(), jsonBytes);
    return request;
}

TEST(PrivilegedCodec, TheArgumentLimitHoldsAtItsExactBoundary) {
    // Base64 turns three bytes into four characters, so 192000 bytes give exactly 256000, with no
    // padding.
    auto fits = requestOfJSONSize(192000);
    std::string argument = PrivilegedCodec::encode(fits);
    EXPECT_EQ(argument.size(), PrivilegedCodec::maxArgumentBytes);
    EXPECT_EQ(PrivilegedCodec::decodeRequest(argument), fits);

    // One byte more starts another group of four characters, 256004 in all, and encode must throw
    // instead of returning it.
    auto tooBig = requestOfJSONSize(192001);
    try {
        PrivilegedCodec::encode(tooBig);
        ADD_FAILURE() << "encoded";
    } catch (const PrivilegedError& e) {
        EXPECT_EQ(e, PrivilegedError::tooLarge());
    }
    // A longer argument is refused before it is decoded, though it holds a readable request.
    std::string longer = base64::encode(PrivilegedCodec::json(tooBig));
    // Makes sure that this text is over the limit by just that one group.
    ASSERT_EQ(longer.size(), PrivilegedCodec::maxArgumentBytes + 4);
    EXPECT_THROW(PrivilegedCodec::decodeRequest(longer), PrivilegedError);
    EXPECT_THROW(PrivilegedCodec::decodeRequest(argument + "="), PrivilegedError);
}

TEST(PrivilegedCodec, AnArgumentMustBePlainStandardBase64) {
    // "~~~" in some alignment gives "+" in the Base64 text.
    PrivilegedRequest request(501, {Op::ForgetWiFiNetwork{"~~~~~~"}});
    std::string argument = PrivilegedCodec::encode(request);
    // Without such a character the URL-safe copy below would equal the argument, and its refusal
    // would prove nothing.
    ASSERT_NE(argument.find_first_of("+/"), std::string::npos) << argument;
    std::string urlSafe = argument;
    for (char& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    std::string unpadded = PrivilegedCodec::encode(PrivilegedRequest(501, {Op::ForgetWiFiNetwork{"ab"}}));
    // The name "ab" has to give a JSON length that needs padding; if the JSON format changes,
    // another name may be needed here.
    ASSERT_EQ(unpadded.back(), '=');
    while (unpadded.back() == '=') unpadded.pop_back();
    const std::string refused[] = {argument + "\n", " " + argument, argument.substr(0, 8) + " " + argument.substr(8),
                                   urlSafe, unpadded, ""};
    for (const auto& text : refused) {
        try {
            PrivilegedCodec::decodeRequest(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const PrivilegedError& e) {
            // Text that is not strict Base64 fails before any JSON is read, which gives this error
            // and not a DecodingError.
            EXPECT_EQ(e, PrivilegedError::badResponse());
        } catch (const DecodingError&) {
            EXPECT_TRUE(text.empty());  // empty Base64 is valid and holds no JSON
        }
    }
    // The unaltered argument is still read, so the refusals above come from the changes made to
    // it.
    EXPECT_EQ(PrivilegedCodec::decodeRequest(argument), request);
}

TEST(PrivilegedCodec, DeeplyNestedTextWithinTheLimitIsRefusedNotACrash) {
    // 90000 levels fit in the argument limit; reading them must not recurse once per level.
    const std::string deep = std::string(90000, '[') + std::string(90000, ']');
    // The brackets and the text around them come to 180039 bytes, or 240052 characters in Base64.
    // So it is the nesting that gets refused, not the size.
    const std::string request = R"({"version":1,"uid":501,"operations":[)" + deep + "]}";
    ASSERT_LE(base64::encode(request).size(), PrivilegedCodec::maxArgumentBytes);
    EXPECT_THROW(PrivilegedCodec::decodeRequest(base64::encode(request)), DecodingError);
    // An answer is plain JSON text, without Base64 around it.
    EXPECT_THROW(PrivilegedCodec::decodeResponse(R"({"results":[)" + deep + "]}"), DecodingError);
}

TEST(PrivilegedCodec, ANameThatIsNotUTF8IsNeverSentChanged) {
    try {
        // Replacing the odd byte would make the path name a different file, so the whole request
        // fails instead.
        PrivilegedCodec::encode(PrivilegedRequest(501, {Op::Remove{"/Library/Logs/\xff", 1, 2, RemovalMethod::trash}}));
        ADD_FAILURE() << "encoded";
    } catch (const PrivilegedError& e) {
        EXPECT_EQ(e.kind(), PrivilegedError::Case::failed);
    }
    // An answer still gets out; only the odd bytes of its texts are replaced.
    auto text = PrivilegedCodec::encode(PrivilegedResponse({PrivilegedResult(0, false, 0, "No \xff")}));
    EXPECT_EQ(PrivilegedCodec::decodeResponse(text).results.at(0).message, "No \xEF\xBF\xBD");
}

TEST(PrivilegedCodec, AnAnswerIsReadWhateverWhiteSpaceSurroundsIt) {
    const std::string json = R"({"results":[{"index":0,"ok":true,"bytes":1,"message":" kept "}]})";
    const PrivilegedResponse expected({PrivilegedResult(0, true, 1, " kept ")});
    // The last of these, a no-break space and a line separator, is not white space to JSON, so it
    // has to be trimmed before parsing. The spaces inside the message stay.
    for (const std::string& around : {std::string(), std::string("\n"), std::string("\r\n"), std::string(" \t\r"),
                                      std::string("\xC2\xA0\xE2\x80\xA8")})
        EXPECT_EQ(PrivilegedCodec::decodeResponse(around + json + around), expected) << around;

    // Anything after the first value is an error, a second complete answer included, and so is an
    // answer with nothing in it.
    for (const std::string& text : {json + "x", json + json, std::string(), std::string(" \n")})
        EXPECT_THROW(PrivilegedCodec::decodeResponse(text), DecodingError) << text;
    try {
        // Bytes that are not UTF-8 are caught before the JSON is parsed, hence the other type of
        // error.
        PrivilegedCodec::decodeResponse(json + "\xff");
        ADD_FAILURE();
    } catch (const PrivilegedError& e) {
        EXPECT_EQ(e, PrivilegedError::badResponse());
    }
}

TEST(PrivilegedError, DescriptionsAndEquality) {
    const std::string domain = BuildSettings::webDomain;
    // The text given to `rejected` does not appear in its description. `failed` shows its own
    // message if it has one and a general sentence if it is empty.
    const std::pair<PrivilegedError, std::string> cases[] = {
        {PrivilegedError::rejected("anything"),
         "macOS did not accept Kiv Tidewell's administrator tool. Reinstall the app from " + domain + "."},
        {PrivilegedError::failed(5, ""), "The administrator task did not finish."},
        {PrivilegedError::failed(-1, "Kiv Tidewell could not do it."), "Kiv Tidewell could not do it."},
        {PrivilegedError::cancelled(), "The administrator password was not entered."},
        {PrivilegedError::toolMissing(), "A part of Kiv Tidewell is missing. Reinstall the app from " + domain + "."},
        {PrivilegedError::badResponse(), "The administrator task gave an answer Kiv Tidewell could not read."},
        {PrivilegedError::tooLarge(), "Too many items for one administrator task. Clean fewer items at once."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        // Code that catches this as a plain std::exception gets the same user text.
        EXPECT_STREQ(error.what(), text.c_str());
    }
    EXPECT_EQ(PrivilegedError::cancelled(), PrivilegedError::cancelled());
    EXPECT_EQ(PrivilegedError::failed(5, "a"), PrivilegedError::failed(5, "a"));
    // Equality looks at the code and the message as well as the kind, even where the description
    // is the same, as for failed with 5 and with 6.
    EXPECT_NE(PrivilegedError::failed(5, "a"), PrivilegedError::failed(5, "b"));
    EXPECT_NE(PrivilegedError::failed(5, ""), PrivilegedError::failed(6, ""));
    EXPECT_NE(PrivilegedError::rejected("a"), PrivilegedError::rejected("b"));
    // A failure with code -128 stays a failure; it is not turned into a cancellation.
    EXPECT_NE(PrivilegedError::cancelled(), PrivilegedError::failed(-128, ""));
    EXPECT_NE(PrivilegedError::badResponse(), PrivilegedError::tooLarge());
}

TEST(PrivilegedIdentity, RequirementsAreFixedTexts) {
    EXPECT_EQ(PrivilegedIdentity::toolName, "kiv-cleaner-privileged");
    // The release text also demands an Apple certificate chain and the team from the build
    // settings, while the development text below asks for the identifier alone.
    EXPECT_EQ(PrivilegedIdentity::releaseRequirement(),
              std::string("anchor apple generic and identifier \"com.kiv.tidewell.mac.privileged\" and "
                          "certificate leaf[subject.OU] = \"") + BuildSettings::teamID + "\"");
    EXPECT_EQ(PrivilegedIdentity::developmentRequirement(), "identifier \"com.kiv.tidewell.mac.privileged\"");
    // Both calls must return the same object, so the text is built once and a reference to it can
    // be kept.
    EXPECT_EQ(&PrivilegedIdentity::releaseRequirement(), &PrivilegedIdentity::releaseRequirement());
}

}  // namespace
}  // namespace kiv
