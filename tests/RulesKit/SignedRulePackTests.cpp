// Signed rule files: Ed25519 against the vectors of RFC 8032, files signed at run time by the
// openssl tool, and the linter's messages.
#include <gtest/gtest.h>

#include <variant>

#include "RuleSigning.h"
#include "RulesKit/SignedRulePack.h"

namespace kiv {
namespace {

// Reads two digits at a time, so "af82" gives the bytes 0xaf and 0x82. An empty text gives an
// empty string, which the first vector needs for its message, and an odd last digit is ignored.
std::string bytesFromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

using Verified = std::variant<RulePack, RulePackError>;

// Turns a thrown RulePackError into a value, so a pack and a refusal can both be compared with
// EXPECT_EQ. Other exceptions pass through and fail the test.
Verified verified(const SignedRulePack& file, std::string_view key) {
    try {
        return RulePackVerifier::verify(file, key);
    } catch (const RulePackError& error) {
        return error;
    }
}

TEST(Ed25519, TheVectorsOfRfc8032Verify) {
    struct Vector {
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
        {"ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
    };
    for (const auto& v : vectors) {
        const std::string key = bytesFromHex(v.publicKey), message = bytesFromHex(v.message),
                          signature = bytesFromHex(v.signature);
        EXPECT_TRUE(RulePackVerifier::isValidSignature(signature, message, key)) << v.publicKey;
        // One changed bit is enough to break a signature. The copy keeps the original whole for
        // the checks that follow, so each of them alters a single input.
        std::string flipped = signature;
        flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
        EXPECT_FALSE(RulePackVerifier::isValidSignature(flipped, message, key)) << v.publicKey;
        EXPECT_FALSE(RulePackVerifier::isValidSignature(signature, message + "x", key)) << v.publicKey;
        // A signature has 64 bytes and a key 32. One byte less must give a plain false, not an
        // exception or a read past the end of the text.
        EXPECT_FALSE(RulePackVerifier::isValidSignature(signature.substr(0, 63), message, key)) << v.publicKey;
        EXPECT_FALSE(RulePackVerifier::isValidSignature(signature, message, key.substr(0, 31))) << v.publicKey;
    }
}

TEST(Base64, OnlyTheStrictFormDecodes) {
    // Covers the three valid endings: "YQ==" holds one byte, "YWI=" two and "YWJj" three. In
    // "+/+/" the values 62, 63, 62, 63 join to the bits of fb ff bf, and the same values written
    // as "-_-_" are refused, since the URL alphabet is not accepted. A single character before the
    // padding, as in "Y===", carries 6 bits, too few for a byte. Padding may stand only at the
    // very end, which rules out "YW=j" and "YQ==YQ==".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"+/+/", std::string("\xfb\xff\xbf", 3)},
        {"YWJj\n", std::nullopt},
        {"YW Jj", std::nullopt},
        {"YQ", std::nullopt},
        {"YQ=", std::nullopt},
        {"Y===", std::nullopt},
        {"YQ==YQ==", std::nullopt},
        {"YW=j", std::nullopt},
        {"-_-_", std::nullopt},
    };
    // Empty text decodes to an empty string, which is a success and differs from nullopt, the
    // answer for text that is not strict Base64.
    for (const auto& [text, bytes] : cases) EXPECT_EQ(RulePackVerifier::decodeBase64(text), bytes) << text;
}

TEST(SignedRulePackDecoding, ReadsTheTwoTextsAndNothingElse) {
    // The extra "note" is ignored, and both texts are kept in Base64 as they stand; decoding them
    // is left to verify.
    EXPECT_EQ(RulePackVerifier::decode(R"({"payload": "cA==", "signature": "cw==", "note": 1})"),
              SignedRulePack("cA==", "cw=="));
    EXPECT_EQ(RulePackVerifier::decode(R"({"payload": "", "signature": ""})"), SignedRulePack("", ""));
    // Covers text that is not JSON, JSON that is not an object, a missing field and a field of the
    // wrong type. They all end in the same error, so callers need not tell a JSON library's
    // exceptions apart.
    for (const char* bad : {"", "[]", "\"x\"", "{", R"({"payload": "cA=="})", R"({"signature": "cw=="})",
                            R"({"payload": 1, "signature": "cw=="})", R"({"payload": "cA==", "signature": null})"}) {
        // Caught by hand because EXPECT_THROW would check the type alone, while here the error
        // must equal malformed(). The ADD_FAILURE line is reached when decode accepts the text.
        try {
            RulePackVerifier::decode(bad);
            ADD_FAILURE() << bad;
        } catch (const RulePackError& error) {
            EXPECT_EQ(error, RulePackError::malformed()) << bad;
        }
    }
    const SignedRulePack file("cA==", "cw==");
    // Writing a file out and reading it back gives an equal value, so toJSON and decode agree on
    // the field names.
    EXPECT_EQ(RulePackVerifier::decode(toJSON(file).dump()), file);
}

// The order of the members matters: good_ is signed with signer_ over pack_, so both must be
// initialised before it. GoogleTest builds a new fixture for each test, so each one gets its own
// key pair.
class VerifierTest : public ::testing::Test {
protected:
    test::RuleSigner signer_;
    const std::string pack_ = test::packJSON(3);
    const SignedRulePack good_ = RulePackVerifier::decode(signer_.signedFile(pack_));
};

TEST_F(VerifierTest, AGoodFileGivesItsPack) {
    const Verified result = verified(good_, signer_.publicKeyBase64());
    ASSERT_TRUE(std::holds_alternative<RulePack>(result));
    // The expected pack is decoded straight from the unsigned text, which shows that the trip
    // through Base64 and the signature changed nothing.
    EXPECT_EQ(std::get<RulePack>(result), decodeRulePack(pack_));
}

TEST_F(VerifierTest, EveryFaultIsRefusedWithItsCase) {
    const std::string key = signer_.publicKeyBase64();
    // Parsing and dumping with an indent of 2 keeps the meaning but changes the bytes. Its refusal
    // below shows that the signature is over the exact text and not over the parsed content.
    const std::string reencoded = Json::parse(pack_).dump(2);  // the same pack, other white space
    const std::string notAPack = "{\"hello\": true}";
    test::RuleSigner other;
    // The break falls after 8 characters, on the border of a group of four, so a decoder that
    // skips line breaks would get the original bytes and the signature would hold. Only strict
    // decoding refuses this file.
    const std::string withBreak = good_.payload.substr(0, 8) + "\n" + good_.payload.substr(8);
    struct Case {
        const char* name;
        SignedRulePack file;
        std::string key;
        RulePackError error;
    };
    // The expected errors show the order of the checks. Text that is not strict Base64, or a key
    // that does not come to 32 bytes, is malformed. Once those hold, a signature that does not
    // match, or has the wrong length, is badSignature. The content comes last: the same text that
    // is not a pack gives badSignature under a foreign signature and malformed when properly
    // signed.
    const std::vector<Case> cases = {
        {"payload with a line break", {withBreak, good_.signature}, key, RulePackError::malformed()},
        {"signature with a line break", {good_.payload, good_.signature + "\n"}, key, RulePackError::malformed()},
        {"key of 43 characters", good_, key.substr(0, 43), RulePackError::malformed()},
        {"key of 31 bytes", good_, test::base64(std::string(31, 'k')), RulePackError::malformed()},
        {"empty key", good_, "", RulePackError::malformed()},
        {"another valid key", good_, other.publicKeyBase64(), RulePackError::badSignature()},
        {"payload re-encoded", {test::base64(reencoded), good_.signature}, key, RulePackError::badSignature()},
        {"payload tampered", {test::base64(test::packJSON(4)), good_.signature}, key, RulePackError::badSignature()},
        {"empty signature", {good_.payload, ""}, key, RulePackError::badSignature()},
        {"empty payload and signature", {"", ""}, key, RulePackError::badSignature()},
        {"short signature", {good_.payload, test::base64(std::string(63, 's'))}, key, RulePackError::badSignature()},
        {"not a pack, unsigned", {test::base64(notAPack), good_.signature}, key, RulePackError::badSignature()},
        {"not a pack, signed", {test::base64(notAPack), signer_.sign(notAPack)}, key, RulePackError::malformed()},
    };
    // Wrapping the expected error in Verified makes the comparison cover the variant's alternative
    // too, so a pack returned by mistake fails the case.
    for (const auto& c : cases) EXPECT_EQ(verified(c.file, c.key), Verified(c.error)) << c.name;
}

TEST_F(VerifierTest, ThePayloadIsReadOnlyAfterTheSignatureHolds) {
    int reads = 0;
    // Stands in for the normal reader and counts its calls, which makes it visible whether the
    // payload was parsed at all.
    const RulePackVerifier::PackReader reader = [&](std::string_view utf8) {
        ++reads;
        return decodeRulePack(utf8);
    };
    // The payload is a well-formed pack, version 9, under the signature made for version 3. The
    // reader would accept it, so the only thing that keeps it from being read is the signature
    // check.
    const SignedRulePack tampered(test::base64(test::packJSON(9)), good_.signature);
    EXPECT_THROW(RulePackVerifier::verify(tampered, signer_.publicKeyBase64(), reader), RulePackError);
    EXPECT_THROW(RulePackVerifier::verify({good_.payload, ""}, signer_.publicKeyBase64(), reader), RulePackError);
    // Checked before the good file is verified, since that call raises the count to 1. The last
    // expectation also proves that verify uses the reader it is given, without which the zero
    // would mean nothing.
    EXPECT_EQ(reads, 0);
    RulePackVerifier::verify(good_, signer_.publicKeyBase64(), reader);
    EXPECT_EQ(reads, 1);
}

TEST_F(VerifierTest, AnInconsistentPackGivesItsFirstProblem) {
    Json pack = Json::parse(test::packJSON(3));
    // Copied before the reason is blanked below, so the second rule keeps a good reason and its
    // fault is the repeated id. With the announcement that has no title, the pack holds three
    // problems.
    pack["rules"].push_back(pack["rules"][0]);
    pack["announcements"] = Json::array({{{"id", "a"}, {"kind", "news"}, {"title", ""}, {"body", "b"}}});
    pack["rules"][0]["reason"] = " ";
    const std::string text = pack.dump();
    // The signature is good, so the refusal comes from the content. The error carries one message,
    // that of the first rule; the repeated id can be noticed no earlier than the second rule.
    EXPECT_EQ(verified(RulePackVerifier::decode(signer_.signedFile(text)), signer_.publicKeyBase64()),
              Verified(RulePackError::invalidRule("junk.test-v3: the reason is empty")));
}

// The problems the linter finds in a pack of one rule, edited.
std::vector<std::string> ruleProblems(const std::function<void(Json&)>& edit) {
    // A rule without problems, so whatever the linter reports comes from the edit. The edit works
    // on the JSON before decoding, and its result must still decode, or the RulePackError leaves
    // this helper and fails the test.
    Json rule = {{"id", "r"},         {"category", "userCaches"}, {"anchor", "userCaches"},
                 {"match", "children"}, {"safety", "safe"},         {"reason", "Why."}};
    edit(rule);
    return RuleLinter::problems(decodeRulePack(Json{{"version", 3}, {"rules", Json::array({rule})}}.dump()));
}

TEST(RuleLinter, RuleMessages) {
    using Edit = std::function<void(Json&)>;
    using P = std::vector<std::string>;
    // Each case changes the rule and lists its messages in full. A missing and an empty pattern
    // give a glob rule the same message, while for the other kinds even an empty pattern counts as
    // having one. The NUL case passes the length 6 because a plain literal would end at the NUL
    // and leave "..". The bytes c2 a0 are a no-break space, which counts as blank in a reason, but
    // a lone line break does not.
    const std::vector<std::tuple<const char*, Edit, P>> cases = {
        {"consistent", [](Json&) {}, {}},
        {"glob without pattern, empty reason", [](Json& r) { r["match"] = "glob"; r["reason"] = ""; },
         {"r: a glob rule needs a pattern"}},
        {"glob with empty pattern", [](Json& r) { r["match"] = "glob"; r["pattern"] = ""; },
         {"r: a glob rule needs a pattern"}},
        {"glob */Caches", [](Json& r) { r["match"] = "glob"; r["pattern"] = "*/Caches"; }, {}},
        {"glob ending with /", [](Json& r) { r["match"] = "glob"; r["pattern"] = "a/"; },
         {"r: the pattern must stay inside its anchor"}},
        {"glob beginning with /", [](Json& r) { r["match"] = "glob"; r["pattern"] = "/a"; },
         {"r: the pattern must stay inside its anchor"}},
        {"glob with //", [](Json& r) { r["match"] = "glob"; r["pattern"] = "a//b"; },
         {"r: the pattern must stay inside its anchor"}},
        {"glob with .", [](Json& r) { r["match"] = "glob"; r["pattern"] = "a/./b"; },
         {"r: the pattern must stay inside its anchor"}},
        {"glob with ..", [](Json& r) { r["match"] = "glob"; r["pattern"] = "../b"; },
         {"r: the pattern must stay inside its anchor"}},
        // The file system ends a name at a NUL, so "..\0" would name the anchor's parent.
        {"glob with a NUL after ..", [](Json& r) { r["match"] = "glob"; r["pattern"] = std::string("..\0x/*", 6); },
         {"r: the pattern must stay inside its anchor"}},
        {"children with empty pattern", [](Json& r) { r["pattern"] = ""; }, {"r: only glob rules have a pattern"}},
        {"files with pattern", [](Json& r) { r["match"] = "files"; r["pattern"] = "*"; },
         {"r: only glob rules have a pattern"}},
        {"name patterns", [](Json& r) { r["include"] = {"a/b", "ok"}; r["exclude"] = {"..", "."}; r["review"] = {"/"}; },
         {"r: a name pattern cannot contain a folder", "r: a name pattern cannot contain a folder",
          "r: a name pattern cannot contain a folder"}},
        {"trash from caches", [](Json& r) { r["fileMethod"] = "trash"; },
         {"r: junk rules delete; only backups go to the Trash"}},
        {"trash folders from caches", [](Json& r) { r["folderMethod"] = "trash"; },
         {"r: junk rules delete; only backups go to the Trash"}},
        {"trash from backups", [](Json& r) { r["anchor"] = "deviceBackups"; r["fileMethod"] = "trash"; }, {}},
        {"reason of spaces and tabs", [](Json& r) { r["reason"] = " \t \xc2\xa0"; }, {"r: the reason is empty"}},
        {"reason of one line break", [](Json& r) { r["reason"] = "\n"; }, {}},
        {"reserved id", [](Json& r) { r["id"] = "special.app-leftovers"; },
         {"special.app-leftovers: ids that begin with \"special.\" are reserved for the app"}},
        {"id merely containing special.", [](Json& r) { r["id"] = "junk.special.x"; }, {}},
        {"several problems in order",
         [](Json& r) { r["match"] = "glob"; r["pattern"] = "/x"; r["exclude"] = {"a/b"}; r["fileMethod"] = "trash"; r["reason"] = ""; },
         {"r: the pattern must stay inside its anchor", "r: a name pattern cannot contain a folder",
          "r: junk rules delete; only backups go to the Trash", "r: the reason is empty"}},
    };
    // Comparing whole vectors checks the order and number of the messages too, so a problem
    // reported twice, or an additional one, fails the case.
    for (const auto& [name, edit, expected] : cases) EXPECT_EQ(ruleProblems(edit), expected) << name;
}

TEST(RuleLinter, DuplicatesThreatsAndAnnouncements) {
    // The prefix ends with a slash, so a longer host name that merely begins with the same letters
    // does not match it.
    const std::string host = RuleLinter::allowedLinkPrefix();
    EXPECT_EQ(host, "https://" + std::string(BuildSettings::webHost) + "/");
    const Json rule = {{"id", "r"},         {"category", "userCaches"}, {"anchor", "userCaches"},
                       {"match", "children"}, {"safety", "safe"},         {"reason", "Why."}};
    const auto announcement = [](const char* id, Json extra = Json::object()) {
        Json a = {{"id", id}, {"kind", "news"}, {"title", "T"}, {"body", "B"}};
        // Fields in extra replace the defaults, so a case can blank the title or add a link while
        // the rest stays valid.
        a.update(extra);
        return a;
    };
    // The id "r" appears three times among the rules and gives two messages, one for each repeat.
    // An announcement also called "r" gives none, since ids are compared within their own list.
    // The value of 64 capital A's has the right length and is refused for its case. The two
    // identical cdhash threats are reported for their value, not for being repeated.
    const Json pack = {
        {"version", 3},
        {"rules", {rule, rule, rule}},
        {"threats",
         {{{"kind", "sha256"}, {"value", std::string(64, 'A')}, {"name", "Upper"}},
          {{"kind", "teamID"}, {"value", "ABCDE12345"}, {"name", "Fine"}},
          {{"kind", "cdhash"}, {"value", "abc"}, {"name", "Short"}},
          {{"kind", "cdhash"}, {"value", "abc"}, {"name", "Short"}}}},
        {"announcements",
         {announcement("a"), announcement("a"), announcement("plain", {{"link", "http://" + std::string(BuildSettings::webHost) + "/x"}}),
          announcement("other", {{"link", "https://example.org/"}}), announcement("ours", {{"link", host + "news"}}),
          announcement("blank", {{"title", "\t"}}), announcement("r")}},
    };
    // The messages come in a fixed order: rules, then threats, then announcements, and within each
    // list in the order of the pack.
    const std::vector<std::string> expected = {
        "r: the id is used twice",
        "r: the id is used twice",
        "threat Upper: " + std::string(64, 'A') + " is not a sha256",
        "threat Short: abc is not a cdhash",
        "threat Short: abc is not a cdhash",
        "announcement a: the id is used twice",
        "announcement plain: links may only open " + host,
        "announcement other: links may only open " + host,
        "announcement blank: the title or the text is empty",
    };
    EXPECT_EQ(RuleLinter::problems(decodeRulePack(pack.dump())), expected);
}

}  // namespace
}  // namespace kiv
