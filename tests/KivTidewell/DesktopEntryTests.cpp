// The desktop entry and the scheme's default, checked by the desktop's own tools, and the
// command line's links and intents.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "CleanerCore/Shell.h"
#include "KivTidewell/DesktopEntry.h"
#include "KivTidewell/OutsideRequests.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Checks how this program is entered into the desktop's application folder, how it becomes the
// default for its link scheme, and how links and intents are taken out of a command line. The
// fixture points HOME and the XDG variables at a temporary folder for each of its tests, so the
// library calls and the desktop's own tools work on the same throwaway files. Two tests use it:
// one runs the real tools over the written entry, the other compares the defaults file before and
// after a claim. The command line test needs no environment and is a plain TEST.
class DesktopEntryTest : public ::testing::Test {
protected:
    // The desktop tools read these; the process's own are put back afterwards.
    DesktopEntryTest() {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
            const char* old = std::getenv(v);
            // An unset variable is kept as nullopt, not as an empty string, so that the destructor
            // can unset it again. The value is copied because the setenv calls below may
            // invalidate the pointer getenv returned.
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        ::setenv("HOME", home_.c_str(), 1);
        // The tools run with HOME alone, so the folders are the default ones below it.
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("XDG_DATA_DIRS", (dir_ / "none").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    ~DesktopEntryTest() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    std::string entryPath() const { return DesktopEntry::applicationsFolder(home_) + "/" + DesktopEntry::fileName; }

    test::TempDir dir_{"kiv-desktop"};
    // Members are built in the order they are declared, so dir_ must stay above home_ and
    // program_, which take their paths from it.
    std::string home_ = dir_ / "home";
    // The spaces in the path make the quotes around the program in the Exec line matter.
    std::string program_ = dir_ / "Kiv Tidewell.app/Contents/MacOS/Kiv Tidewell";
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DesktopEntryTest, TheEntryIsValidNamesThisProgramAndBecomesTheSchemesDefault) {
    ASSERT_TRUE(DesktopEntry::keep(DesktopEntry::applicationsFolder(home_), program_));
    EXPECT_EQ(entryPath(), home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop");
    const std::string entry = test::readFile(entryPath());
    EXPECT_NE(entry.find("Exec=\"" + program_ + "\" %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/kivcleaner;\n"), std::string::npos);
    for (const char* action : {"Name=Smart Scan\nExec=\"" , "Name=Free Up Memory\n", "Name=Open an Area\n"})
        EXPECT_NE(entry.find(action), std::string::npos) << action;
    EXPECT_NE(entry.find(" --intent free-up-memory\n"), std::string::npos);

    const auto validate = Shell::run("/usr/bin/desktop-file-validate", {entryPath()}, 30, false);
    EXPECT_EQ(validate.status, 0) << validate.text;
    // The validator can exit with 0 and still print warnings or hints, so its output has to be
    // empty as well.
    EXPECT_TRUE(validate.text.empty()) << validate.text;

    ASSERT_TRUE(DesktopEntry::claimScheme(DesktopEntry::mimeAppsFile(home_)));
    // With this process's environment, which points the tool at the temporary home.
    std::string answer;
    // If the tool can't be started or prints nothing, the answer stays empty and the comparison
    // below fails.
    if (FILE* query = ::popen("/usr/bin/xdg-mime query default x-scheme-handler/kivcleaner", "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, query)) answer += buffer;
        ::pclose(query);
    }
    EXPECT_EQ(answer, "com.kiv.tidewell.mac.desktop\n");

    // Kept as it is when it already names this program; rewritten when it names another.
    EXPECT_TRUE(DesktopEntry::keep(DesktopEntry::applicationsFolder(home_), program_));
    EXPECT_EQ(test::readFile(entryPath()), entry);
    EXPECT_TRUE(DesktopEntry::keep(DesktopEntry::applicationsFolder(home_), dir_ / "moved/Kiv Tidewell"));
    EXPECT_NE(test::readFile(entryPath()).find("moved/Kiv Tidewell"), std::string::npos);
}

TEST_F(DesktopEntryTest, TheDefaultIsAddedOnlyWhereNoneIsNamedAndOtherLinesStay) {
    const std::string file = DesktopEntry::mimeAppsFile(home_);
    struct Row {
        std::string before, after;
    };
    // A claim goes directly under an existing [Default Applications] header, ahead of text/html in
    // the third row; without that header, a blank line and a new section are appended. A key with
    // an empty value counts as naming none and is filled in place, with the note below it kept.
    // The same key under [Added Associations] is no default, so the last row still gains one.
    const std::vector<Row> rows = {
        {"", "[Default Applications]\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;\n"},
        {"[Default Applications]\ntext/html=firefox.desktop;\n",
         "[Default Applications]\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;\ntext/html=firefox.desktop;\n"},
        {"[Default Applications]\nx-scheme-handler/kivcleaner=other.desktop;\n",
         "[Default Applications]\nx-scheme-handler/kivcleaner=other.desktop;\n"},
        {"[Default Applications]\nx-scheme-handler/kivcleaner=\n# note\n",
         "[Default Applications]\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;\n# note\n"},
        {"[Added Associations]\nx-scheme-handler/kivcleaner=other.desktop;\n",
         "[Added Associations]\nx-scheme-handler/kivcleaner=other.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop;\n"},
    };
    for (const auto& row : rows) {
        // An empty text stands for a missing file, so the first row also shows that the claim can
        // create it.
        if (row.before.empty())
            std::remove(file.c_str());
        else
            test::writeFile(file, row.before);
        // True is expected for the row that keeps other.desktop too, so the result alone doesn't
        // tell whether this program is now the default.
        EXPECT_TRUE(DesktopEntry::claimScheme(file)) << row.before;
        EXPECT_EQ(test::readFile(file), row.after) << row.before;
    }
}

TEST(OutsideRequestsTest, LinksAndOneIntentAreTakenFromTheArgumentsAndTheRestLeft) {
    using K = IntentRequest::Kind;
    struct Row {
        std::vector<std::string> arguments;
        std::optional<OutsideRequests> requests;  // none: an error
        std::vector<std::string> rest;
    };
    // Links are found whatever the case of their scheme and keep their spelling. The area after
    // open-area is optional: with "--size" next, the intent has no value and "--size 800x600" is
    // left over. An unknown area such as menuBar is an error rather than a leftover, uninstall-app
    // must have a name, and a second intent is refused even when it repeats the first.
    const std::vector<Row> rows = {
        {{"kivcleaner://area/cloud", "--page", "main", "KIVCLEANER://tool/chat"},
         OutsideRequests{{"kivcleaner://area/cloud", "KIVCLEANER://tool/chat"}, std::nullopt}, {"--page", "main"}},
        {{"--intent", "open-area"}, OutsideRequests{{}, IntentRequest{K::openArea, std::nullopt}}, {}},
        {{"--intent", "open-area", "storageMap"}, OutsideRequests{{}, IntentRequest{K::openArea, "storageMap"}}, {}},
        {{"--intent", "open-area", "--size", "800x600"}, OutsideRequests{{}, IntentRequest{K::openArea, std::nullopt}},
         {"--size", "800x600"}},
        {{"--intent", "smart-scan"}, OutsideRequests{{}, IntentRequest{K::smartScan, std::nullopt}}, {}},
        {{"--intent", "free-up-memory"}, OutsideRequests{{}, IntentRequest{K::freeUpMemory, std::nullopt}}, {}},
        {{"--intent", "uninstall-app", "Text Edit"}, OutsideRequests{{}, IntentRequest{K::uninstallApp, "Text Edit"}}, {}},
        {{"--screenshot", "/tmp/a.png"}, OutsideRequests{}, {"--screenshot", "/tmp/a.png"}},
        {{"--intent", "open-area", "menuBar"}, std::nullopt, {}},
        {{"--intent", "uninstall-app"}, std::nullopt, {}},
        {{"--intent", "dance"}, std::nullopt, {}},
        {{"--intent"}, std::nullopt, {}},
        {{"--intent", "smart-scan", "--intent", "smart-scan"}, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        // take removes what it recognises from the vector it is given, so each row hands it a copy
        // and compares what remains.
        auto arguments = row.arguments;
        const auto taken = Requests::take(arguments);
        const std::string line = row.arguments.empty() ? "" : row.arguments.front() + " ...";
        // After an error only the kind of result is checked; what is then left in the arguments is
        // not part of the test.
        if (!row.requests) {
            EXPECT_TRUE(std::holds_alternative<RequestError>(taken)) << line;
            continue;
        }
        // The streamed message is evaluated only when the assertion fails. With requests in the
        // variant, std::get for the error would throw.
        ASSERT_TRUE(std::holds_alternative<OutsideRequests>(taken)) << std::get<RequestError>(taken).message;
        EXPECT_EQ(std::get<OutsideRequests>(taken), *row.requests) << line;
        EXPECT_EQ(arguments, row.rest) << line;
    }
}

}  // namespace
}  // namespace kiv
