/*
 * Checks how messages in Mail's Trash are found and how Mail is asked to delete them. The
 * mailboxes of all accounts are gathered into a single item whose size is their total on disk.
 * Emptying runs a script through a shell function passed in, waits through a sleep function also
 * passed in, then measures again and reports the difference. The tests replace both functions, so
 * Mail is never started and no time is spent waiting. The last test takes the same path through
 * `JunkExtras`, including the case without full disk access.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "FileSystemKit/DirectorySizer.h"
#include "JunkEngine/JunkExtras.h"
#include "JunkEngine/MailTrash.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::makeDirs;
using kiv::test::writeFile;

namespace {

// `context` is built from `home` and `dir`, so it stays below them. The Mail folder does not exist
// until `message` or a test creates it.
struct MailFixture {
    TempDir dir;
    std::string home = dir / "home";
    std::string mail = home + "/Library/Mail";
    ScanContext context{Locations(home, dir / "root", ::getuid()), true, {}, {}, {}};

    // `box` may contain several folders, such as a store, an account and nested mailboxes, and all
    // of them are created along the way.
    void message(const std::string& box, const std::string& name, std::size_t bytes) {
        writeFile(mail + "/" + box + "/Messages/" + name, std::string(bytes, 'm'));
    }
};

}  // namespace

TEST(MailTrash, FindsTheTrashMailboxesOfEveryAccount) {
    MailFixture f;
    f.message("V10/account-a/Trash.mbox", "1.emlx", 30000);
    // Trash mailboxes are found under several names and also one level down, inside the `[Gmail]`
    // and `[Google Mail]` mailboxes. Their neighbour `All Mail.mbox` is left out.
    f.message("V10/account-b/[Gmail].mbox/Bin.mbox", "2.emlx", 20000);
    f.message("V10/account-b/[Gmail].mbox/All Mail.mbox", "3.emlx", 5000);
    f.message("V10/account-c/[Google Mail].mbox/Deleted Messages.mbox", "4.emlx", 7000);
    f.message("V10/account-c/Deleted Items.mbox", "5.emlx", 7000);
    f.message("V10/account-a/Inbox.mbox", "6.emlx", 9000);
    f.message("V10/Trash.mbox", "7.emlx", 9000);             // directly in the store folder
    f.message("X10/account-a/Trash.mbox", "8.emlx", 9000);    // not a store folder
    f.message("V10/.hidden/Trash.mbox", "9.emlx", 9000);
    // A plain file where an account folder would be must be passed over without ending the search.
    writeFile(f.mail + "/V10/plain-file", "not an account");

    auto boxes = mailtrash::trashMailboxes(f.mail);
    // The order is by byte value, which puts `Deleted Items.mbox` before `[Google Mail].mbox`: "D"
    // sorts before "[".
    EXPECT_EQ(boxes, (std::vector<std::string>{f.mail + "/V10/account-a/Trash.mbox",
                                               f.mail + "/V10/account-b/[Gmail].mbox/Bin.mbox",
                                               f.mail + "/V10/account-c/Deleted Items.mbox",
                                               f.mail + "/V10/account-c/[Google Mail].mbox/Deleted Messages.mbox"}));
    std::int64_t expected = 0;
    for (const auto& b : boxes) expected += DirectorySizer::measure(b, true).bytes;

    auto items = mailtrash::find(f.context);
    // Four mailboxes give one item, because Mail is asked to empty them together. Its path is the
    // whole Mail folder behind a prefix, so it does not name a folder to delete.
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    EXPECT_EQ(item.path, "mailtrash:" + f.mail);
    EXPECT_EQ(item.anchor, item.path);
    EXPECT_EQ(item.id, "special.mail-trash|mailtrash:" + f.mail);
    EXPECT_EQ(item.title, "Messages in Mail's Trash");
    EXPECT_EQ(item.subtitle, "4 mailboxes");
    EXPECT_EQ(item.bytes, expected);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_EQ(item.reason, "Mail deletes these messages for good. They are already in its Trash.");
    EXPECT_EQ(item.iconPath, "/System/Applications/Mail.app");

    MailFixture one;
    one.message("V9/acct/Trash.mbox", "1.emlx", 100);
    EXPECT_EQ(mailtrash::find(one.context).at(0).subtitle, "1 mailbox");

    MailFixture empty;
    makeDirs(empty.mail + "/V10/acct/Trash.mbox/Messages");
    // An empty mailbox is still listed as a mailbox, but with no bytes in it the finder makes no
    // item.
    EXPECT_EQ(mailtrash::trashMailboxes(empty.mail).size(), 1u);
    EXPECT_TRUE(mailtrash::find(empty.context).empty());  // nothing to give back
    MailFixture none;
    EXPECT_TRUE(mailtrash::find(none.context).empty());
}

TEST(MailTrash, EmptiedByAskingMail) {
    // Pins the length of the script, so a change to its text shows up here.
    EXPECT_EQ(std::string(mailtrash::emptyTrashScript).size(), 217u);
    MailFixture f;
    f.message("V10/a/Trash.mbox", "1.emlx", 40000);
    f.message("V10/a/Trash.mbox", "2.emlx", 10000);
    auto item = mailtrash::find(f.context).at(0);
    // Measured by itself beforehand, because this is the message that will be left.
    auto keptBytes = DirectorySizer::measure(f.mail + "/V10/a/Trash.mbox/Messages/2.emlx", true).bytes;

    std::vector<std::vector<std::string>> calls;
    std::vector<double> sleeps;
    auto sleep = [&](double s) { sleeps.push_back(s); };
    // Stands in for the shell: it records the tool and its arguments as one list, deletes one of
    // the two messages and reports success.
    auto mailRemoves = [&](const std::string& tool, const std::vector<std::string>& args) {
        auto call = args;
        call.insert(call.begin(), tool);
        calls.push_back(call);
        ::unlink((f.mail + "/V10/a/Trash.mbox/Messages/1.emlx").c_str());  // Mail deletes part of it
        return Shell::Output(0, "");
    };
    auto outcome = mailtrash::empty(item, mailRemoves, sleep);
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"/usr/bin/osascript", "-e", mailtrash::emptyTrashScript}}));
    // One pause of two seconds, which gives Mail time to delete before the mailboxes are measured
    // again.
    EXPECT_EQ(sleeps, (std::vector<double>{2}));
    // The result is the item's size less what is still on disk, so a partial deletion is counted
    // as partial even though the script succeeded.
    EXPECT_EQ(outcome, ItemOutcome::removed(item.bytes - keptBytes));

    // More mail arrived in the Trash meanwhile: never below 0.
    f.message("V10/a/Trash.mbox", "3.emlx", 90000);
    // The item dates from when the Trash held 50,000 bytes of messages. Now it holds 10,000 +
    // 90,000, so the difference would be negative and is reported as 0.
    outcome = mailtrash::empty(item, [](auto&, auto&) { return Shell::Output(0, ""); }, sleep);
    EXPECT_EQ(outcome, ItemOutcome::removed(0));

    // Only the refusal with -1743 leads to the advice about System Settings. Another script error,
    // or a tool that could not be started, gets the general message.
    struct Case {
        Shell::Output out;
        const char* text;
    } cases[] = {
        {{1, "execution error: Not authorized to send Apple events to Mail. (-1743)"},
         "Allow Kiv Tidewell to control Mail in System Settings \u203A Privacy & Security \u203A Automation, then try again."},
        {{1, "execution error: Mail got an error. (-1728)"}, "Mail did not delete the messages."},
        {{-1, "No such file or directory"}, "Mail did not delete the messages."},
    };
    sleeps.clear();
    for (const auto& c : cases)
        EXPECT_EQ(mailtrash::empty(item, [&](auto&, auto&) { return c.out; }, sleep), ItemOutcome::failed(c.text));
    // A failed script is reported at once, without the pause.
    EXPECT_TRUE(sleeps.empty());
    // This system has no osascript.
    EXPECT_EQ(mailtrash::empty(item, Shell::system, sleep), ItemOutcome::failed("Mail did not delete the messages."));
}

TEST(MailTrash, ThroughTheExtraFinders) {
    MailFixture f;
    f.message("V10/a/Trash.mbox", "1.emlx", 4000);
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(f.context.locations), false, nullptr);
    std::vector<double> sleeps;
    // The first facility, the versions store, is left empty, and the second replaces the sleep.
    JunkExtras extras(gate, f.home + "/Library/Application Support/Kiv Tidewell/Holding",
                      [](const std::string&, const std::vector<std::string>&) { return Shell::Output(0, ""); },
                      JunkExtras::Facilities{{}, [&](double s) { sleeps.push_back(s); }});
    auto found = extras.scan(f.context);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].ruleID, "special.mail-trash");
    EXPECT_EQ(JunkExtras::category(found.items[0].ruleID), "mailTrash");
    auto report = extras.clean(found.items, CancellationFlag());
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(0));  // Mail was asked; nothing went here
    EXPECT_EQ(sleeps, (std::vector<double>{2}));

    f.context.hasFullDiskAccess = false;
    // Without full disk access the category is reported as locked, together with what it needs, so
    // it is not mistaken for an empty Trash.
    found = extras.scan(f.context);
    EXPECT_TRUE(found.items.empty());
    EXPECT_EQ(found.locked, (std::map<std::string, Requirement>{{"mailTrash", Requirement::fullDiskAccess}}));
}
