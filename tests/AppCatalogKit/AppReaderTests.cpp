#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "AppCatalogKit/AppReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using Dict = PropertyList::Dictionary;

// The body goes inside the top-level dictionary, so it must consist of whole key and value pairs.
std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// Takes the raw bytes as they are, which lets a test write a broken or an XML Info.plist. The path
// comes back so that a table row can create its bundle and name it in one expression.
std::string bundleWith(const std::string& path, const std::string& infoBytes) {
    test::writeFile(path + "/Contents/Info.plist", infoBytes);
    return path;
}
// The same for a dictionary, written in the binary format, so the two overloads between them cover
// both formats the reader has to understand.
std::string bundleWith(const std::string& path, const Dict& info) {
    return bundleWith(path, PropertyList(info).toBinary());
}

// With no arguments the fakes hold no answers at all. A bundle then reads as unsigned and as
// having no recorded last use, which suits the cases that look at neither.
AppReader fakeReader(std::shared_ptr<platform::FakeCodeSigning> signing = std::make_shared<platform::FakeCodeSigning>(),
                     std::shared_ptr<platform::FakeStaticCode> staticCode = std::make_shared<platform::FakeStaticCode>(),
                     std::shared_ptr<platform::FakeFileMetadataSource> metadata =
                         std::make_shared<platform::FakeFileMetadataSource>()) {
    return AppReader(std::move(signing), std::move(staticCode), std::move(metadata));
}

TEST(AppReader, TakesNamesIdentifiersAndVersionsFromXMLAndBinaryInfoFiles) {
    test::TempDir dir;
    // Each row writes its own bundle while the table is built. For the version, the short version
    // string wins over the build version (2.1, not 210), and the build version stands in when the
    // short one is missing or no string: in Typed.app 3.5 is a number, so "350" is taken.
    struct Case {
        const char* what;
        std::string bundle;
        std::string name;
        std::optional<std::string> bundleID, version, executable;
    } cases[] = {
        {"XML: the file name beats the display name",
         bundleWith(dir / "Foo.app", xmlPlist("<key>CFBundleDisplayName</key><string>Bar</string>\n"
                                              "<key>CFBundleIdentifier</key><string>com.example.foo</string>\n"
                                              "<key>CFBundleShortVersionString</key><string>2.1</string>\n"
                                              "<key>CFBundleVersion</key><string>210</string>\n"
                                              "<key>CFBundleExecutable</key><string>Foo</string>\n")),
         "Foo", "com.example.foo", "2.1", "Foo"},
        {"XML: only a build version",
         bundleWith(dir / "Build.app", xmlPlist("<key>CFBundleVersion</key><string>77</string>\n")), "Build",
         std::nullopt, "77", std::nullopt},
        {"binary: no version at all", bundleWith(dir / "Bare.app", Dict{{"CFBundleName", "Bare Name"}}), "Bare",
         std::nullopt, std::nullopt, std::nullopt},
        {"binary: values of the wrong type count as missing",
         bundleWith(dir / "Typed.app", Dict{{"CFBundleIdentifier", 42},
                                            {"CFBundleShortVersionString", 3.5},
                                            {"CFBundleVersion", "350"},
                                            {"CFBundleExecutable", PropertyList::Array{"Typed"}}}),
         "Typed", std::nullopt, "350", std::nullopt},
        {"binary: a name of several dots keeps all but the last part",
         bundleWith(dir / "Tool.v2.app", Dict{{"CFBundleIdentifier", "com.example.tool"}}), "Tool.v2",
         "com.example.tool", std::nullopt, std::nullopt},
    };
    const AppReader reader = fakeReader();
    for (const Case& c : cases) {
        auto app = reader.read(c.bundle, false);
        ASSERT_TRUE(app) << c.what;
        EXPECT_EQ(app->path, c.bundle) << c.what;
        // An app is identified by its path and not by its bundle identifier, which may be missing
        // or shared by two copies.
        EXPECT_EQ(app->id(), c.bundle) << c.what;
        EXPECT_EQ(app->name, c.name) << c.what;
        EXPECT_EQ(app->bundleID, c.bundleID) << c.what;
        EXPECT_EQ(app->version, c.version) << c.what;
        EXPECT_EQ(app->executableName, c.executable) << c.what;
        // The second argument of read was false, so the size is absent and not zero.
        EXPECT_EQ(app->bytes, std::nullopt) << c.what;
    }
}

TEST(AppReader, GivesNothingWithoutAnInfoDictionary) {
    test::TempDir dir;
    // Four ways to have no dictionary: a bundle without an Info.plist, a list at the top level,
    // XML that breaks off, and a path where nothing exists. Asking for the size as well must not
    // turn any of them into an app.
    test::makeDirs(dir / "Empty.app/Contents/MacOS");
    bundleWith(dir / "List.app", PropertyList(PropertyList::Array{"CFBundleIdentifier"}).toBinary());
    bundleWith(dir / "Broken.app", "<plist><dict><key>CFBundleName");
    const AppReader reader = fakeReader();
    for (const char* name : {"Empty.app", "List.app", "Broken.app", "Missing.app"})
        EXPECT_EQ(reader.read(dir / name, true), std::nullopt) << name;
}

TEST(AppReader, ReadsTheBundlesFilesAndOwner) {
    test::TempDir dir;
    const std::string app = bundleWith(dir / "Suite.app", Dict{
        {"CFBundleIdentifier", "com.example.suite"},
        {"CFBundleExecutable", "Suite"},
        {"SMPrivilegedExecutables", Dict{{"com.example.suite.helper", "anchor apple generic"},
                                         {"com.example.suite.daemon", "anchor apple generic"}}},
    });
    // A universal header naming x86_64 and arm64.
    std::string header("\xCA\xFE\xBA\xBE\0\0\0\x02", 8);
    // Both parts are built with their lengths spelled out, because a zero byte would otherwise end
    // the text. Each architecture takes 4 + 16 = 20 bytes, so the header is 8 + 2 * 20 = 48 bytes
    // long.
    header += std::string("\x01\0\0\x07", 4) + std::string(16, '\0') + std::string("\x01\0\0\x0C", 4) + std::string(16, '\0');
    // The file bears the name that CFBundleExecutable gives. When it is deleted further down, the
    // architectures come back empty and the read still succeeds.
    test::writeFile(app + "/Contents/MacOS/Suite", header, 0755);
    test::writeFile(app + "/Contents/_MASReceipt/receipt", "receipt");
    test::writeFile(app + "/Contents/Resources/big.dat", std::string(200000, 'x'));
    bundleWith(app + "/Contents/Library/LoginItems/Launcher.app", Dict{{"CFBundleIdentifier", "com.example.launcher"}});
    bundleWith(app + "/Contents/PlugIns/Share.appex", Dict{{"CFBundleIdentifier", "com.example.share"}});
    bundleWith(app + "/Contents/XPCServices/Render.xpc", Dict{{"CFBundleIdentifier", "com.example.render"}});
    bundleWith(app + "/Contents/Library/SystemExtensions/Net.systemextension", Dict{{"CFBundleIdentifier", "com.example.net"}});
    // This has the same identifier as Launcher.app in another folder, and so com.example.launcher
    // appears twice in the expected list.
    bundleWith(app + "/Contents/Helpers/Again.app", Dict{{"CFBundleIdentifier", "com.example.launcher"}});
    // The identifier is a number, so this bundle must add nothing. The plain script written next
    // to it has no Info.plist and adds nothing either.
    bundleWith(app + "/Contents/Library/LaunchServices/Typed.bundle", Dict{{"CFBundleIdentifier", 9}});
    test::writeFile(app + "/Contents/Library/LaunchServices/com.example.suite.helper", "#!/bin/sh\n", 0755);

    auto metadata = std::make_shared<platform::FakeFileMetadataSource>();
    metadata->setLastUsedDate(app, dateFromSeconds(1700000000));
    // The first value is the access time and the second the modification time. Together with the
    // last used date above, that makes three different moments, so a mix-up between them would
    // show.
    struct utimbuf times {1600000000, 1650000000};
    ASSERT_EQ(::utime(app.c_str(), &times), 0);
    const AppReader reader = fakeReader(std::make_shared<platform::FakeCodeSigning>(),
                                        std::make_shared<platform::FakeStaticCode>(), metadata);

    auto read = reader.read(app, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->architectures, (std::set<std::string>{"x86_64", "arm64"}));
    EXPECT_FALSE(read->isIntelOnly());
    EXPECT_TRUE(read->isAppStore);
    EXPECT_TRUE(read->isOwnedByRoot) << "made by the tests, which run as root";
    EXPECT_EQ(read->lastOpened, dateFromSeconds(1700000000));
    EXPECT_EQ(read->modified, dateFromSeconds(1650000000));
    // The folders in their fixed order, duplicates kept, bundles without an identifier and plain
    // tools adding nothing.
    EXPECT_EQ(read->embeddedBundleIDs, (std::vector<std::string>{"com.example.launcher", "com.example.share",
                                                                 "com.example.render", "com.example.net",
                                                                 "com.example.launcher"}));
    // Sorted in a copy, so the test does not depend on the order in which the helpers are
    // returned.
    std::vector<std::string> helpers = read->privilegedHelpers;
    std::sort(helpers.begin(), helpers.end());
    EXPECT_EQ(helpers, (std::vector<std::string>{"com.example.suite.daemon", "com.example.suite.helper"}));
    ASSERT_TRUE(read->bytes);
    EXPECT_EQ(*read->bytes, DirectorySizer::measure(app, true).bytes);
    // The comparison above would also hold if both sides measured nothing. The 200000 bytes of
    // big.dat give the size a floor.
    EXPECT_GE(*read->bytes, 200000);

    // Handed to an ordinary user, without a receipt, an executable or helpers of the right type.
    ::unlink((app + "/Contents/_MASReceipt/receipt").c_str());
    ::unlink((app + "/Contents/MacOS/Suite").c_str());
    // The owner that counts is that of the bundle folder itself. Rewriting the Info.plist inside
    // it afterwards does not change that owner.
    test::chownPath(app, test::nobody);
    // The helpers are now a list and not a dictionary, which counts as having none. The executable
    // is still named although its file is gone.
    bundleWith(app, Dict{{"CFBundleExecutable", "Suite"}, {"SMPrivilegedExecutables", PropertyList::Array{"x"}}});
    read = reader.read(app, false);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isOwnedByRoot);
    EXPECT_FALSE(read->isAppStore);
    EXPECT_TRUE(read->architectures.empty());
    EXPECT_TRUE(read->privilegedHelpers.empty());
    EXPECT_EQ(read->bytes, std::nullopt);
}

TEST(AppReader, TakesSigningFactsAndTheMaker) {
    test::TempDir dir;
    // The literal is split before 2024 because a hexadecimal escape takes in every hex digit that
    // follows, so the year would otherwise become part of the dash's last byte.
    const Dict withCopyright{{"NSHumanReadableCopyright", "Copyright \xC2\xA9 2015\xE2\x80\x93" "2024 Plain Firm. All rights reserved."}};
    const std::string unsignedApp = bundleWith(dir / "Unsigned.app", withCopyright);
    const std::string adHoc = bundleWith(dir / "AdHoc.app", withCopyright);
    const std::string developer = bundleWith(dir / "Developer.app", withCopyright);
    const std::string apple = bundleWith(dir / "Calendar.app", withCopyright);
    const std::string noCopyright = bundleWith(dir / "Quiet.app", Dict{{"NSHumanReadableCopyright", 2024}});

    auto signing = std::make_shared<platform::FakeCodeSigning>();
    auto staticCode = std::make_shared<platform::FakeStaticCode>();
    platform::SigningInformation info;
    // One `info` is filled step by step and registered after each step. The ad hoc entry has an
    // identifier and flags but neither a team nor a certificate, and its expected row is the same
    // as that of the unsigned app.
    info.identifier = PropertyList("adhoc");
    info.flags = PropertyList(std::int64_t{2});
    signing->set(adHoc, info);
    info.flags = PropertyList(std::int64_t{0x10000});
    info.teamIdentifier = PropertyList("TEAM123456");
    info.certificateSummaries = {{"Developer ID Application: Signed Firm (TEAM123456)"}};
    info.entitlements = PropertyList(Dict{{"com.apple.security.application-groups", PropertyList::Array{"TEAM123456.group"}}});
    signing->set(developer, info);
    // The reset matters: without it the Apple app would inherit the team, the certificate and the
    // app group of the developer entry, and its row expects none of them.
    info = {};
    info.identifier = PropertyList("com.apple.iCal");
    signing->set(apple, info);
    staticCode->answers[apple] = platform::StaticCodeCheck::satisfied;
    staticCode->answers[developer] = platform::StaticCodeCheck::notSatisfied;
    const AppReader reader = fakeReader(signing, staticCode);

    struct Case {
        std::string bundle;
        bool isApple, hasSignatureIssue;
        std::optional<std::string> teamID, maker;
        std::vector<std::string> groups;
    } cases[] = {
        {unsignedApp, false, true, std::nullopt, "Plain Firm", {}},
        {adHoc, false, true, std::nullopt, "Plain Firm", {}},
        {developer, false, false, "TEAM123456", "Signed Firm", {"TEAM123456.group"}},
        {apple, true, false, std::nullopt, "Apple", {}},
        {noCopyright, false, true, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto app = reader.read(c.bundle, false);
        ASSERT_TRUE(app) << c.bundle;
        EXPECT_EQ(app->isApple, c.isApple) << c.bundle;
        EXPECT_EQ(app->hasSignatureIssue, c.hasSignatureIssue) << c.bundle;
        EXPECT_EQ(app->teamID, c.teamID) << c.bundle;
        EXPECT_EQ(app->maker, c.maker) << c.bundle;
        EXPECT_EQ(app->appGroups, c.groups) << c.bundle;
    }
}

TEST(AppReader, FindsTheMakerInACopyrightText) {
    // This is the longest name accepted: sixty letters pass, and the row that adds a "b" for the
    // sixty-first gives no maker.
    const std::string sixty(60, 'a');
    // Thirty accented letters, each an "e" and a combining accent: 60 characters, 90 bytes.
    std::string decomposed;
    // Every round adds three bytes, 180 in all, and the whole text is still accepted. The limit of
    // sixty therefore counts neither bytes nor code points but letters together with their
    // accents.
    for (int i = 0; i < 60; ++i) decomposed += "e\xCC\x81";
    struct Case {
        std::string copyright;
        std::optional<std::string> maker;
    } cases[] = {
        {"Copyright \xC2\xA9 2012\xE2\x80\x93" "2024 Firm Inc. All rights reserved.", "Firm Inc"},
        {"  \n\tCopyright (C) 2019 Foo, LLC. All Rights Reserved.\n", "Foo, LLC"},
        {"(c) 2001 lower case, all rights reserved", "lower case"},
        {"\xC2\xA9 2024 \xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 GmbH", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 GmbH"},
        {"\xC2\xA9 2023 \xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE", "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE"},
        {"Copyright 2020", std::nullopt},
        {"Copyright \xC2\xA9 2020 X.", std::nullopt},
        {"\xC2\xA9 2020 AB", "AB"},
        {"\xC2\xA9 " + sixty, sixty},
        {"\xC2\xA9 " + sixty + "b", std::nullopt},
        {decomposed, decomposed},
        {"   \n ", std::nullopt},
        {"", std::nullopt},
        {"2024 -- Firm -- ", "Firm"},
    };
    for (const Case& c : cases) EXPECT_EQ(makerFromCopyright(c.copyright), c.maker) << c.copyright;
}

TEST(InstalledApp, DerivesItsFacts) {
    // One object serves all the checks. Each sets only the field it needs, which works because the
    // facts are worked out from the current fields on every call.
    InstalledApp app;
    // The ending decides, whatever its case, and it must be a real extension: "/A/vst3" has the
    // letters but no dot.
    for (auto [path, plugIn] : std::initializer_list<std::pair<const char*, bool>>{
             {"/A/Synth.component", true}, {"/A/Old.VST", true}, {"/A/Loud.vst3", true},
             {"/A/Pro.AAXPlugin", true}, {"/A/Safari.app", false}, {"/A/vst3", false}}) {
        app.path = path;
        EXPECT_EQ(app.isAudioPlugIn(), plugIn) << path;
    }
    // An app whose architectures are unknown is not called Intel only. A set of i386 and x86_64
    // is, since nothing in it runs natively on arm64.
    for (auto [archs, intelOnly] : std::initializer_list<std::pair<std::set<std::string>, bool>>{
             {{}, false}, {{"arm64"}, false}, {{"x86_64", "arm64"}, false}, {{"x86_64"}, true}, {{"i386", "x86_64"}, true}}) {
        app.architectures = archs;
        EXPECT_EQ(app.isIntelOnly(), intelOnly) << archs.size();
    }
    const Date now = dateFromSeconds(2000000000);
    const double thirtyDays = 30 * 86400.0;
    // An app with no recorded opening counts as unused.
    app.lastOpened = std::nullopt;
    EXPECT_TRUE(app.isUnused(30, now));
    // The limit itself still counts as used: exactly 30 * 86400 = 2592000 seconds ago is not
    // unused, and one second more is.
    app.lastOpened = now - Seconds(thirtyDays);
    EXPECT_FALSE(app.isUnused(30, now));
    app.lastOpened = now - Seconds(thirtyDays + 1);
    EXPECT_TRUE(app.isUnused(30, now));
}

}  // namespace
}  // namespace kiv
