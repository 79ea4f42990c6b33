// The junk categories and sections are stored by id in the user's settings and listed in this
// order by every scan, so the whole table is checked as it ships.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unordered_set>

#include "JunkEngine/JunkCategories.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Compares the shipped tables of categories and sections, entry by entry and in order, with a copy
// written out here, so a changed id, title or position fails until both agree. The lookup test
// then covers ids that match nothing and categories that are in no table. The last test checks
// that the tables are built once when many threads ask for them together; it starts its own
// program again, because other tests in the same process may already have built them.
TEST(JunkCategories, TableAsShipped) {
    struct Row {
        const char* id;
        const char* title;
        const char* symbol;
        const char* section;
        const char* explanationStart;
    } rows[] = {
        {"userCaches", "User cache files", "archivebox", "systemJunk", "Temporary files apps keep to work faster."},
        {"systemCaches", "System cache files", "internaldrive", "systemJunk", "Caches of programs that run for everyone"},
        {"userLogs", "User log files", "doc.text", "systemJunk", "Records apps write about what they did"},
        {"systemLogs", "System log files", "doc.text.magnifyingglass", "systemJunk", "Old records of system programs."},
        {"xcodeJunk", "Xcode junk", "hammer", "systemJunk", "Build files, device files and simulator caches"},
        {"deviceBackups", "iPhone and iPad backups", "iphone", "systemJunk", "Backups of your devices made on this Mac."},
        {"aiClutter", "AI tool clutter", "sparkles", "aiTools", "Caches and logs of AI apps such as Claude"},
        {"aiModels", "Local AI models", "cpu", "aiTools", "Models you downloaded for Ollama"},
        {"mailAttachments", "Mail attachments", "paperclip", "mail", "Copies of attachments you opened in Mail."},
        {"brokenLoginItems", "Broken login items", "exclamationmark.arrow.circlepath", "systemJunk", "Start-up entries"},
        {"brokenPreferences", "Broken settings files", "gearshape.2", "systemJunk", "Settings files that macOS cannot"},
        {"deletedUsers", "Deleted users", "person.crop.circle.badge.xmark", "systemJunk", "Home folders macOS kept"},
        {"mailTrash", "Mail trash", "envelope", "mail", "Messages in the Trash mailbox of Mail."},
        {"languageFiles", "Language files", "globe", "systemJunk", "Translations of apps into languages"},
        {"documentVersions", "Document versions", "clock.arrow.circlepath", "systemJunk", "Older versions macOS saved"},
        {"trash", "Trash", "trash", "trashBins", "Everything in the Trash on this Mac and on connected drives."},
    };
    const auto& all = JunkCategories::all();
    // The loop below walks both tables by the same index, so differing lengths have to stop the
    // test here.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const JunkCategory& c = all[i];
        EXPECT_EQ(c.id, rows[i].id);
        EXPECT_EQ(c.title, rows[i].title) << c.id;
        EXPECT_EQ(c.symbol, rows[i].symbol) << c.id;
        EXPECT_EQ(c.section().id, rows[i].section) << c.id;
        // Only the beginning is compared, so the rest of an explanation can change without failing
        // here, except for the two spelled out in full below.
        EXPECT_TRUE(c.explanation.starts_with(rows[i].explanationStart)) << c.id << ": " << c.explanation;
    }
    // Two full explanations, to catch a text cut or joined wrongly.
    EXPECT_EQ(all[5].explanation,
              "Backups of your devices made on this Mac. Nothing is ticked: check each one before you remove it. "
              "Removed backups go to the Trash.");
    // The index is the position in the table above, counted from zero, so 12 is mailTrash.
    // Inserting a category before it shifts this check.
    EXPECT_EQ(all[12].explanation,
              "Messages in the Trash mailbox of Mail. Mail deletes them for good. macOS asks you once to let Kiv "
              "Tidewell control Mail.");
    // Equal categories would collapse into one entry, so matching sizes show that no category
    // occurs twice.
    std::unordered_set<JunkCategory> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());

    const auto& sections = JunkSections::all();
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0], (ScanSection{"systemJunk", "System Junk",
                                        "Files your Mac and apps make for a while, then no longer need: caches, logs, "
                                        "build files and old copies."}));
    EXPECT_EQ(sections[1], (ScanSection{"aiTools", "AI Tools",
                                        "Caches and logs of the AI apps on this Mac, and the models you downloaded for "
                                        "them."}));
    EXPECT_EQ(sections[2], (ScanSection{"mail", "Mail",
                                        "Copies of the attachments you opened in Mail, and the messages in its Trash."}));
    EXPECT_EQ(sections[3], (ScanSection{"trashBins", "Trash Bins",
                                        "Everything in the Trash on this Mac and on the drives connected to it."}));
    // Compares addresses, not contents: a category must hand out the shared section object itself,
    // and an equal copy would fail.
    EXPECT_EQ(&JunkSections::system(), &JunkCategories::category("userCaches")->section());
}

TEST(JunkCategories, LookupIsExactAndSectionsCoverUnknownIds) {
    ASSERT_NE(JunkCategories::category("trash"), nullptr);
    EXPECT_EQ(JunkCategories::category("trash")->title, "Trash");
    EXPECT_EQ(JunkCategories::category("trash")->section().title, "Trash Bins");
    // Neither case nor surrounding spaces are forgiven, and an empty or unknown id gives null
    // instead of a default.
    for (const char* id : {"Trash", "TRASH", " trash", "trash ", "", "quantumCaches"})
        EXPECT_EQ(JunkCategories::category(id), nullptr) << "'" << id << "'";

    // A category made by hand, as a newer pack might name one, still has a section.
    JunkCategory invented{"quantumCaches", "Quantum caches", "atom", "New."};
    // An id without a section of its own falls back to the system section.
    EXPECT_EQ(invented.section(), JunkSections::system());
    // The other fields are empty here, which shows that the id alone picks the section.
    EXPECT_EQ((JunkCategory{"aiModels", "", "", ""}).section(), JunkSections::ai());
    EXPECT_EQ((JunkCategory{"mailTrash", "", "", ""}).section(), JunkSections::mail());
    // The two differ only in the explanation, so that text has to take part in the hash.
    EXPECT_NE(std::hash<JunkCategory>()(invented), std::hash<JunkCategory>()({"quantumCaches", "Quantum caches", "atom", ""}));
}

// The first use must happen in a process where nothing has touched the tables yet, so the test
// runs itself again alone in a fresh program.
TEST(JunkCategories, FirstUseFromManyThreadsMakesEachConstantOnce) {
    // The variable is set only for the child, which therefore skips this branch and runs the
    // threads instead of starting yet another program.
    if (std::getenv("KIV_JUNK_FIRST_USE") == nullptr) {
        // The process ID is written out because /proc/self would lead to the shell that runs the
        // command. The filter repeats this test's name and must be changed along with it.
        auto out = test::shell("KIV_JUNK_FIRST_USE=1 /proc/" + std::to_string(::getpid()) +
                               "/exe --gtest_filter=JunkCategories.FirstUseFromManyThreadsMakesEachConstantOnce 2>&1");
        EXPECT_EQ(out.status, 0) << out.out;
        // A filter that matches nothing also exits with 0, so the output must show that one test
        // really ran.
        EXPECT_NE(out.out.find("[  PASSED  ] 1 test"), std::string::npos) << out.out;
        return;
    }
    constexpr int threads = 16;
    // Works as a starting gate: each thread adds one and spins until all 16 have arrived, so that
    // their first calls fall as close together as possible.
    std::atomic<int> ready{0};
    // Each thread writes only to the slot of its own index, so the vectors need no lock.
    std::vector<const void*> tables(threads), sections(threads), found(threads);
    std::vector<std::thread> pool;
    // The index is captured by value, since the loop goes on changing its variable while the
    // threads run.
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            tables[i] = &JunkCategories::all();
            sections[i] = &JunkSections::all();
            // Keeps the address of the id text, so a second section with the same text would be
            // noticed. Odd threads ask for the trash and even ones for the AI models, so two
            // sections are requested at once.
            found[i] = JunkCategories::category(i % 2 ? "trash" : "aiModels")->section().id.c_str();
        });
    // The slots may be read only after every thread has ended.
    for (auto& t : pool) t.join();
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(tables[i], &JunkCategories::all());
        EXPECT_EQ(sections[i], &JunkSections::all());
        EXPECT_EQ(found[i], (i % 2 ? JunkSections::trash() : JunkSections::ai()).id.c_str());
    }
    // A table filled twice would hold more than 16 entries.
    EXPECT_EQ(JunkCategories::all().size(), 16u);
}

}  // namespace
}  // namespace kiv
