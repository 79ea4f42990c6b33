// The assistant's memory store over real files: what an addition keeps, the file as another JSON
// reader sees it, the limit of fifty, updates and removals, concurrent additions, a folder that
// cannot be written and a file that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "AssistantKit/MemoryStore.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/UUIDText.h"
#include "CleanerCore/Unicode.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// AssistantMemory. Inside the unnamed namespace below it would not be found, and a failed
// comparison would not be printed in this form.
void PrintTo(const AssistantMemory& m, std::ostream* os) {
    *os << "{" << m.id << ", \"" << m.text << "\", " << secondsSince1970(m.added) << "}";
}

namespace {

using test::TempDir;
using test::writeFile;

// 2025-03-05 23:00 UTC, 762,994,800 s after 2001-01-01, with a fraction that must survive.
const Date added = dateFromSeconds(1741215600.25);
// The lambda needs no capture because added has static storage. Facts stamped by this clock share
// one date, so whole facts can be compared with ==.
Clock fixedClock() {
    return [] { return added; };
}

// The count constructor of std::string repeats a single byte; this repeats a piece of several
// bytes, such as an emoji sequence.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Drops ids and dates, for checks where only the wording and order of the facts matter.
std::vector<std::string> texts(const std::vector<AssistantMemory>& memories) {
    std::vector<std::string> out;
    for (const auto& m : memories) out.push_back(m.text);
    return out;
}

// The blank additions come first, while no folder exists, so the check on Library can tell that
// they wrote nothing. The real additions then have to create the three nested folders themselves.
TEST(MemoryStore, AddingTrimsCutsToThreeHundredCharactersAndCreatesTheFolder) {
    TempDir root;
    const std::string file = root / "Library/Application Support/Kiv Tidewell/assistant-memories.json";
    MemoryStore store(file, fixedClock());
    EXPECT_EQ(store.all(), std::vector<AssistantMemory>{});
    EXPECT_EQ(store.add(""), std::nullopt);
    EXPECT_EQ(store.add("  \n\t \u2028 "), std::nullopt);
    EXPECT_FALSE(test::exists(root / "Library")) << "a blank fact writes nothing";

    // Four emoji held together by three zero-width joiners: seven code points and 4 × 4 + 3 × 3 =
    // 25 bytes in UTF-8, yet one character to a reader. A cut that counted bytes or code points
    // would split it.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string accented = "e\u0301\u0327";  // one letter with two combining marks
    // Length is counted in whole characters after trimming. In the CR LF case the leading pair is
    // trimmed, then 298 letters, one CR LF and one d make 300, so the last d goes. The accented
    // letter keeps its marks in the order given, which Unicode normalisation would swap, and an
    // invalid byte becomes U+FFFD.
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {
        {"  I edit video \n", "I edit video"},
        {"\u00A0line one\nline two\u3000", "line one\nline two"},
        {std::string(400, 'a'), std::string(300, 'a')},
        {std::string(300, 'b'), std::string(300, 'b')},
        {std::string(299, 'c') + family + "ccc", std::string(299, 'c') + family},
        {repeated(family, 301), repeated(family, 300)},
        {repeated(accented, 400), repeated(accented, 300)},
        {"\r\n" + std::string(298, 'd') + "\r\ndd", std::string(298, 'd') + "\r\nd"},  // CR LF is one character
        {"caf\xFF", "caf\uFFFD"},
    };
    // The nine cases share one store and stay below its limit, so nothing is dropped and the last
    // fact in the list is the one just added.
    for (const auto& c : cases) {
        const auto fact = store.add(c.text);
        ASSERT_TRUE(fact) << c.text;
        EXPECT_EQ(fact->text, c.kept);
        EXPECT_EQ(fact->added, added);
        // Parsing the id and spelling it again must give the same text, so the id is already in
        // the store's own spelling. The left side of && guards the dereference on the right.
        EXPECT_TRUE(parseUUIDText(fact->id) && uuidText(*parseUUIDText(fact->id)) == fact->id) << fact->id;
        EXPECT_EQ(store.all().back(), *fact);
    }
    EXPECT_TRUE(test::exists(file));
    // A second store has nothing but the file to go by, so equality shows that the texts, ids and
    // the fraction of the date all survive a write and a read.
    EXPECT_EQ(MemoryStore(file).all(), store.all());
}

// The file is compared byte for byte, so a changed key order, added space or different escaping
// fails here even if the store could still read its own output.
TEST(MemoryStore, TheFileIsCompactJSONInTheKeysOrderThatOtherReadersRead) {
    TempDir root;
    const std::string file = root / "assistant-memories.json";
    MemoryStore store(file, fixedClock());
    const auto first = store.add("I edit \"video\" in C:\\Projects/now");
    const auto second = store.add("Mein Mac heißt “Kiste” 🖥\nand it is shared");
    ASSERT_TRUE(first && second);

    // Dates are written as seconds after 2001-01-01: 1741215600.25 − 978307200 = 762908400.25.
    // Quotes, backslashes and the newline are escaped, while the slash and the non-ASCII text
    // stand as they are.
    EXPECT_EQ(test::readFile(file),
              "[{\"id\":\"" + first->id + "\",\"text\":\"I edit \\\"video\\\" in C:\\\\Projects/now\",\"added\":762908400.25}," +
                  "{\"id\":\"" + second->id + "\",\"text\":\"Mein Mac heißt “Kiste” 🖥\\nand it is shared\",\"added\":762908400.25}]");

    // Python's own reader sees the same facts in the same order.
    const auto python = test::shell(
        "python3 -c 'import json, sys\n"
        "for m in json.load(open(sys.argv[1], encoding=\"utf-8\")):\n"
        "    print(list(m), m[\"id\"], repr(m[\"text\"]), repr(m[\"added\"] + 978307200))' " +
        test::quote(file));
    ASSERT_EQ(python.status, 0);
    // list(m) gives the keys in file order, and adding 978307200 turns the date back into seconds
    // since 1970. The doubled backslash and the \n come from repr, not from the stored text.
    EXPECT_EQ(python.out, "['id', 'text', 'added'] " + first->id + " 'I edit \"video\" in C:\\\\Projects/now' 1741215600.25\n" +
                              "['id', 'text', 'added'] " + second->id + " 'Mein Mac heißt “Kiste” 🖥\\nand it is shared' 1741215600.25\n");

    // Removing everything writes an empty list and leaves the file in place.
    store.removeAll();
    EXPECT_EQ(test::readFile(file), "[]");
    EXPECT_EQ(MemoryStore(file).all(), std::vector<AssistantMemory>{});
}

TEST(MemoryStore, ReadsIdsOfEitherCaseKeysInAnyOrderAndKeepsALongFileUntilTheNextAddition) {
    TempDir root;
    const std::string file = root / "assistant-memories.json";
    std::string json = "[";
    for (int i = 0; i < 60; ++i) {
        char id[37];
        // A UUID's text has 36 characters, 8 + 4 + 4 + 4 + 12 digits and four hyphens, so 37 bytes
        // leave room for the terminating null.
        std::snprintf(id, sizeof id, "0000abcd-ef00-4000-8000-%012d", i);
        // Each object has its keys in another order than the store writes, a key the store does
        // not use, a whole number as date and a lowercase id. None of this may make the file
        // unreadable.
        json += std::string(i ? "," : "") + "{\"added\": " + std::to_string(700000000 + i) + ", \"note\": [1, 2], " +
                "\"text\": \"fact " + std::to_string(i) + "\", \"id\": \"" + id + "\"}";
    }
    writeFile(file, json + "]\n");

    MemoryStore store(file, fixedClock());
    const auto all = store.all();
    ASSERT_EQ(all.size(), 60u);
    // The id comes back in capitals, and the date is 700000007 + 978307200 = 1678307207 seconds
    // since 1970.
    EXPECT_EQ(all[7], (AssistantMemory{"0000ABCD-EF00-4000-8000-000000000007", "fact 7", dateFromSeconds(1678307207)}));
    EXPECT_EQ(test::readFile(file), json + "]\n") << "loading never writes";

    // The id as the file spelled it names the same fact.
    store.remove("0000abcd-ef00-4000-8000-000000000003");
    // 59 is still above fifty: a removal takes out the one fact and does not apply the limit,
    // neither in memory nor in the file.
    EXPECT_EQ(store.all().size(), 59u);
    EXPECT_EQ(MemoryStore(file).all().size(), 59u);

    // An addition leaves the newest fifty, the new fact last.
    const auto fact = store.add("the newest");
    ASSERT_TRUE(fact);
    const auto kept = store.all();
    ASSERT_EQ(kept.size(), 50u);
    // 59 facts and the new one make 60, so the ten oldest go: 0, 1, 2 and 4 to 10.
    EXPECT_EQ(kept.front().text, "fact 11");  // 0 to 10 but 3, which was removed
    EXPECT_EQ(kept.back(), *fact);
    EXPECT_EQ(MemoryStore(file).all(), kept);
}

// The list is checked at exactly fifty first, so a limit that is off by one shows up as either an
// early or a late drop.
TEST(MemoryStore, TheFiftyFirstAdditionDropsTheOldest) {
    TempDir root;
    MemoryStore store(root / "m.json", fixedClock());
    for (int i = 1; i <= 50; ++i) store.add("fact " + std::to_string(i));
    EXPECT_EQ(store.all().size(), 50u);
    store.add("fact 51");
    const auto all = texts(store.all());
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all.front(), "fact 2");
    EXPECT_EQ(all.back(), "fact 51");
}

TEST(MemoryStore, UpdatesKeepTheIdAndDateAndABlankTextRemoves) {
    TempDir root;
    const std::string file = root / "m.json";
    Date now = dateFromSeconds(1741215600);
    // The clock reads now by reference, so moving now moves the store's time. The variable is
    // declared before the store and outlives it.
    MemoryStore store(file, [&now] { return now; });
    const auto a = *store.add("I edit video");
    now = now + Seconds(60);
    const auto b = *store.add("my Mac is shared");

    // The time moves on before the updates, so an update that stamped a new date would differ from
    // a.added and b.added.
    now = now + Seconds(60);
    store.update(a.id, "  I edit video and music \n");
    EXPECT_EQ(store.all(), (std::vector<AssistantMemory>{{a.id, "I edit video and music", a.added}, b}));
    // The lowercased id must find the same fact, and the new text is cut as in an addition: 350
    // characters become 300.
    store.update(Unicode::lowercased(b.id), std::string(350, 'x'));
    EXPECT_EQ(store.all()[1], (AssistantMemory{b.id, std::string(300, 'x'), b.added}));
    EXPECT_EQ(MemoryStore(file).all(), store.all());

    // The text is blank once trimmed, so the update acts as a removal and leaves only the second
    // fact.
    store.update(a.id, " \n ");
    EXPECT_EQ(texts(store.all()), std::vector<std::string>{std::string(300, 'x')});
    EXPECT_EQ(MemoryStore(file).all(), store.all());

    // Unknown ids change nothing; the unchanged list is written all the same.
    TempDir other;
    MemoryStore fresh(other / "m.json");
    fresh.update("00000000-0000-4000-8000-000000000000", "text");
    EXPECT_EQ(test::readFile(other / "m.json"), "[]");
    fresh.add("kept");
    // The blank update is the risky one here: it removes a fact, but only one whose id matches. An
    // id that cannot be parsed, or an empty one, must match nothing.
    for (const char* id : {"00000000-0000-4000-8000-000000000000", "not a uuid", ""}) {
        fresh.remove(id);
        fresh.update(id, "");
        EXPECT_EQ(texts(fresh.all()), std::vector<std::string>{"kept"}) << id;
    }
    fresh.remove(fresh.all()[0].id);
    EXPECT_EQ(test::readFile(other / "m.json"), "[]");
}

// A file that does not decode starts the store empty; the first change keeps the old bytes aside
// before replacing the file, so none of its facts is lost.
TEST(MemoryStore, AFileThatDoesNotDecodeIsKeptAsideBeforeTheFirstChange) {
    // A valid entry. Placed beside a broken one, it shows that a single bad entry makes the whole
    // file count as unreadable, rather than being skipped.
    const std::string good = "{\"id\":\"0000ABCD-EF00-4000-8000-000000000001\",\"text\":\"a\",\"added\":1}";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one object without added", "[" + good + ",{\"id\":\"0000ABCD-EF00-4000-8000-000000000002\",\"text\":\"b\"}]"},
        {"a stray comma", "[" + good + ",]"},
        {"a text that is a number", "[{\"id\":\"0000ABCD-EF00-4000-8000-000000000001\",\"text\":7,\"added\":1}]"},
        {"an id that is no UUID", "[{\"id\":\"0000ABCD-EF00-4000-8000-00000000000\",\"text\":\"a\",\"added\":1}]"},
        {"an added that is text", "[{\"id\":\"0000ABCD-EF00-4000-8000-000000000001\",\"text\":\"a\",\"added\":\"1\"}]"},
        {"an object, not a list", good},
        {"bytes that are not UTF-8", "[{\"id\":\"0000ABCD-EF00-4000-8000-000000000001\",\"text\":\"\xFF\",\"added\":1}]"},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        TempDir root;
        const std::string file = root / "assistant-memories.json";
        const std::string aside = root / "assistant-memories.unreadable.json";
        writeFile(file, c.bytes);
        // An aside file from an earlier time is already there, so the later check also shows that
        // the newer bytes replace it.
        writeFile(aside, "an older unreadable file");
        // The capture starts before the store is made, so it covers the loading as well as both
        // additions, and exactly one line is expected from them together.
        ScopedLogCapture log;
        MemoryStore store(file, fixedClock());
        EXPECT_EQ(store.all(), std::vector<AssistantMemory>{}) << c.what;
        // Opening and listing leave the unreadable file untouched; it is moved aside only when a
        // change is about to replace it.
        EXPECT_EQ(test::readFile(file), c.bytes) << c.what;

        const auto fact = store.add("new fact");
        ASSERT_TRUE(fact);
        EXPECT_EQ(test::readFile(aside), c.bytes) << c.what;
        EXPECT_EQ(MemoryStore(file).all(), std::vector<AssistantMemory>{*fact}) << c.what;
        store.add("another");
        EXPECT_EQ(test::readFile(aside), c.bytes) << c.what << ": only the first change sets the file aside";
        EXPECT_EQ(log.sink().lines(),
                  std::vector<std::string>{"[app] Assistant memories could not be read; the old file is kept as " + aside})
            << c.what;
    }

    // A missing or readable file is never set aside.
    for (const bool present : {false, true}) {
        TempDir root;
        const std::string file = root / "assistant-memories.json";
        if (present) writeFile(file, "[" + good + "]");
        ScopedLogCapture log;
        MemoryStore store(file);
        store.add("b");
        // The readable file brings one fact and the addition makes two; with no file there is just
        // the addition. An absent file is thus an ordinary start, unlike the empty file in the
        // table above.
        EXPECT_EQ(store.all().size(), present ? 2u : 1u);
        EXPECT_FALSE(test::exists(root / "assistant-memories.unreadable.json"));
        EXPECT_EQ(log.sink().lines(), std::vector<std::string>{});
    }
}

TEST(MemoryStore, SixteenThreadsAddingAtOnceLeaveTheFileEqualToTheList) {
    // 16 × 2 = 32 facts all fit, while 16 × 6 = 96 have to be cut down to the limit during the
    // race.
    for (const int perThread : {2, 6}) {  // below and beyond the limit
        TempDir root;
        const std::string file = root / "m.json";
        MemoryStore store(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) store.add("thread " + std::to_string(t) + " fact " + std::to_string(i));
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(store.all().size(), std::min<std::size_t>(16 * perThread, MemoryStore::limit));
        // If a thread could write an older list after a newer one, the file would lag behind
        // memory, and this comparison would catch it.
        EXPECT_EQ(MemoryStore(file).all(), store.all());
        EXPECT_EQ(test::entries(root.path()), std::vector<std::string>{"m.json"}) << "no temporary file is left";
    }
}

TEST(MemoryStore, AFolderThatCannotBeWrittenKeepsTheChangeInMemory) {
    TempDir root;
    // Mode 0755 lets other users enter and read the folder but not create anything in it, which is
    // what makes both cases fail for an ordinary user.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    test::makeDirs(root / "Kiv Tidewell", 0755);
    writeFile(root / "Kiv Tidewell/assistant-memories.json", "[]");
    const struct {
        const char* what;
        std::string file;
        std::string message;
    } cases[] = {
        {"the folder exists", root / "Kiv Tidewell/assistant-memories.json",
         "[app] Assistant memories not saved: Cannot write " + (root / "Kiv Tidewell/assistant-memories.json") +
             ": Permission denied"},
        {"the folder is missing", root / "Missing/assistant-memories.json",
         "[app] Assistant memories not saved: Cannot create the folder " + (root / "Missing") + ": Permission denied"},
    };
    for (const auto& c : cases) {
        // The store is opened inside the function so that its file work runs as that user. Each
        // failed step returns its own number, so the status tells which one it was.
        const int status = test::asOrdinaryUser([&] {
            ScopedLogCapture log;
            MemoryStore store(c.file);
            const auto fact = store.add("kept in memory");
            if (!fact || store.all() != std::vector<AssistantMemory>{*fact}) return 1;
            if (log.sink().lines() != std::vector<std::string>{c.message}) return 2;
            // Clearing the list fails to save too: it still takes effect in memory and adds a
            // second line to the log.
            store.removeAll();
            if (!store.all().empty() || log.sink().lines().size() != 2) return 3;
            return 0;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
    // The failed saves leave the old content, no temporary file beside it and no new folder.
    EXPECT_EQ(test::readFile(root / "Kiv Tidewell/assistant-memories.json"), "[]");
    EXPECT_EQ(test::entries(root / "Kiv Tidewell"), std::vector<std::string>{"assistant-memories.json"});
    EXPECT_FALSE(test::exists(root / "Missing"));
}

}  // namespace
}  // namespace kiv
