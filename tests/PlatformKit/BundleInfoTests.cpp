/*
 * Checks that a bundle's Info.plist gives its identifier, name, short version and build only when
 * all four are there as strings. Each row writes one plist, or none, into a bundle of its own and
 * compares what readBundleInfo returns, with no value expected for a key that is absent or of
 * another type, or for a file that does not parse.
 */
#include <gtest/gtest.h>

#include "PlatformKit/BundleInfo.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// CFBundleVersion has to stay last: two rows below cut the text at that key and drop or replace
// everything after it.
const std::string complete = "<key>CFBundleIdentifier</key><string>com.kiv.tidewell.mac</string>"
                             "<key>CFBundleName</key><string>Kiv Tidewell</string>"
                             "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
                             "<key>CFBundleVersion</key><string>456</string>";

TEST(BundleInfo, ReadsTheFourTextsAndRefusesAnythingLess) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        bool readable;
    } cases[] = {
        {"complete", plist(complete), true},
        {"missing file", std::nullopt, false},
        {"no build", plist(complete.substr(0, complete.find("<key>CFBundleVersion"))), false},
        {"build as a number", plist(complete.substr(0, complete.find("<key>CFBundleVersion")) +
                                    "<key>CFBundleVersion</key><integer>456</integer>"),
         false},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", false},
        {"not a property list", "garbage", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bundle for each row, so the row without a file cannot find the plist of the row
        // before.
        std::string bundle = dir / ("B" + std::to_string(n++) + ".app");
        test::makeDirs(bundle + "/Contents");
        if (c.contents) test::writeFile(bundle + "/Contents/Info.plist", *c.contents);
        auto info = platform::readBundleInfo(bundle);
        ASSERT_EQ(info.has_value(), c.readable);
        if (info) {
            EXPECT_EQ(*info, (platform::BundleInfo{"com.kiv.tidewell.mac", "Kiv Tidewell", "1.2.3", "456"}));
        }
    }
}

}  // namespace
}  // namespace kiv
