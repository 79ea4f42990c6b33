/*
 * Checks how SigningFacts::read turns raw signing information into plain facts, with fakes in
 * place of the system's signing services. Each table row is stored in a fresh fake under one path,
 * read back and compared. The first test covers the values taken from the signature, where a value
 * of the wrong type counts as missing and not as an error. The second covers the verdict on
 * Apple's own code, which needs both an identifier and a satisfied static check.
 */
#include <gtest/gtest.h>

#include "AppCatalogKit/SigningFacts.h"

namespace kiv {
namespace {

using platform::PropertyList;
using platform::SigningInformation;
using List = PropertyList::Array;
using Dict = PropertyList::Dictionary;

// The identifier is filled in here, so a case that must lack one builds its SigningInformation by
// hand. Flags take any property list value, which lets a case pass text where a number belongs.
SigningInformation signedAs(std::optional<PropertyList> flags = std::int64_t{0}) {
    SigningInformation info;
    info.identifier = PropertyList("com.example.app");
    info.flags = std::move(flags);
    return info;
}

TEST(SigningFacts, ReadsWhatTheSignatureSays) {
    const std::string path = "/Applications/Example.app";
    struct Case {
        const char* what;
        std::optional<SigningInformation> info;
        SigningFacts expected;
    };
    // The ad hoc mark is tested as a bit: 0x20002 carries 0x2 next to another bit and must still
    // count, which a comparison with 2 would miss.
    SigningInformation adHoc = signedAs(std::int64_t{0x20002});
    SigningInformation flagsAsText = signedAs(PropertyList("2"));
    SigningInformation developerID = signedAs();
    developerID.teamIdentifier = PropertyList("ABCDE12345");
    // The firm's name ends at the last " (", not the first: this summary gives Firm (Holdings)
    // Ltd, where the first would leave just Firm.
    developerID.certificateSummaries = {{"Developer ID Application: Firm (Holdings) Ltd (ABCDE12345)",
                                         "Developer ID Certification Authority", "Apple Root CA"}};
    developerID.entitlements = PropertyList(Dict{
        {"com.apple.security.application-groups", List{"ABCDE12345.shared", "group.example"}},
        {"com.apple.security.app-sandbox", true}});
    SigningInformation wrongTypes = signedAs();
    wrongTypes.teamIdentifier = PropertyList(std::int64_t{12345});
    wrongTypes.certificateSummaries = std::vector<std::string>{};
    // One entry that is no text spoils the whole list: with 7 in it, group.example is not reported
    // either.
    wrongTypes.entitlements = PropertyList(Dict{{"com.apple.security.application-groups", List{"group.example", 7}}});
    SigningInformation groupsAsText = signedAs();
    groupsAsText.entitlements = PropertyList(Dict{{"com.apple.security.application-groups", "group.example"}});
    SigningInformation entitlementsAsList = signedAs();
    entitlementsAsList.entitlements = PropertyList(List{"com.apple.security.application-groups"});
    SigningInformation otherCertificate = signedAs();
    otherCertificate.certificateSummaries = {{"Apple Development: Someone (XYZ)"}};
    SigningInformation emptyFirm = signedAs();
    // Two spaces follow the colon, so the text after the prefix begins with " (" and the name
    // before it is empty, which is reported as no name.
    emptyFirm.certificateSummaries = {{"Developer ID Application:  (ABCDE12345)"}};
    SigningInformation noTeamInSummary = signedAs();
    noTeamInSummary.certificateSummaries = {{"Developer ID Application: Lone Maker"}};
    // A missing identifier does not stop the reading: the ad hoc mark and the team are still
    // expected.
    SigningInformation noIdentifier;
    noIdentifier.flags = PropertyList(std::int64_t{2});
    noIdentifier.teamIdentifier = PropertyList("ABCDE12345");

    const Case cases[] = {
        {"no signature", std::nullopt, {}},
        {"ad hoc", adHoc, {true, true, false, std::nullopt, {}, std::nullopt}},
        {"flags that are no number", flagsAsText, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"Developer ID, firm name holding \" (\"", developerID,
         {true, false, false, "ABCDE12345", {"ABCDE12345.shared", "group.example"}, "Firm (Holdings) Ltd"}},
        {"values of the wrong type", wrongTypes, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"groups as one text", groupsAsText, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"entitlements that are no dictionary", entitlementsAsList, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"another kind of certificate", otherCertificate, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"a Developer ID summary with an empty name", emptyFirm, {true, false, false, std::nullopt, {}, std::nullopt}},
        {"a Developer ID summary without a team", noTeamInSummary, {true, false, false, std::nullopt, {}, "Lone Maker"}},
        {"information without a code identifier", noIdentifier, {false, true, false, "ABCDE12345", {}, std::nullopt}},
    };
    for (const Case& c : cases) {
        platform::FakeCodeSigning signing;
        if (c.info) signing.set(path, *c.info);
        EXPECT_EQ(SigningFacts::read(path, signing, platform::FakeStaticCode()), c.expected) << c.what;
    }
}

TEST(SigningFacts, CountsAsApplesOnlySignedCodeThatSatisfiesTheAnchor) {
    const std::string path = "/Applications/Calendar.app";
    struct Case {
        bool hasIdentifier;
        platform::StaticCodeCheck check;
        bool isApple;
    } cases[] = {
        {true, platform::StaticCodeCheck::satisfied, true},
        {true, platform::StaticCodeCheck::notSatisfied, false},
        {true, platform::StaticCodeCheck::noRequirement, false},
        {true, platform::StaticCodeCheck::noCode, false},
        {false, platform::StaticCodeCheck::satisfied, false},
    };
    for (const Case& c : cases) {
        platform::FakeCodeSigning signing;
        SigningInformation info;
        if (c.hasIdentifier) info.identifier = PropertyList("com.example.calendar");
        // Stored even when the identifier is missing, so the last row tests information without an
        // identifier and not a path the fake knows nothing of.
        signing.set(path, info);
        platform::FakeStaticCode staticCode;
        staticCode.answers[path] = c.check;
        EXPECT_EQ(SigningFacts::read(path, signing, staticCode).isApple, c.isApple)
            << c.hasIdentifier << " " << static_cast<int>(c.check);
    }
}

}  // namespace
}  // namespace kiv
