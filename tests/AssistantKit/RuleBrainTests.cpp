// The chat message and the built-in answers: which ability a question reaches, what a request to
// remember keeps, which word is a path, and the help text.
#include <gtest/gtest.h>

#include <set>

#include "AssistantFixture.h"
#include "AssistantKit/ChatMessage.h"
#include "AssistantKit/RuleBrain.h"

namespace kiv {
namespace {

using test::category;
using test::FixtureHome;
using test::item;
using test::MB;
using test::resultOf;
using test::TempDir;

// A message's identity is its id: two messages built from the same role, text and actions still
// differ, while a copy carries the id along and so compares and hashes equal.
TEST(ChatMessage, EqualOnlyToItselfAndItsCopies) {
    const SuggestedAction review{"Review large files", "Files lists them; nothing is ticked.", Area::files};
    const ChatMessage m(ChatMessage::Role::assistant, "Largest files:", {review});
    const ChatMessage twin(ChatMessage::Role::assistant, "Largest files:", {review});
    EXPECT_NE(m, twin) << "every message gets an id of its own";
    EXPECT_NE(m.id, twin.id);
    const std::hash<ChatMessage> hash;
    const ChatMessage copy = m;
    EXPECT_EQ(copy, m);
    EXPECT_EQ(hash(copy), hash(m));

    // Every field counts, the actions position by position.
    const auto changed = [&](auto change) {
        // The copy keeps the id of m, so whatever makes it unequal afterwards is the one field
        // that change touched. Copies of the id alone would not be told apart by an equality that
        // stopped at the id.
        ChatMessage other = m;
        change(other);
        return other;
    };
    const ChatMessage others[] = {
        changed([](ChatMessage& o) { o.role = ChatMessage::Role::person; }),
        changed([](ChatMessage& o) { o.text = "Largest files"; }),
        changed([](ChatMessage& o) { o.actions.clear(); }),
        changed([&](ChatMessage& o) { o.actions.push_back(review); }),
        changed([](ChatMessage& o) { o.actions[0].title = "Review"; }),
        changed([](ChatMessage& o) { o.actions[0].detail = ""; }),
        changed([](ChatMessage& o) { o.actions[0].area = Area::cleanup; }),
    };
    for (const auto& o : others) {
        EXPECT_NE(o, m) << o.text;
        // Unequal values may share a hash under the rules of std::hash, so this asks for more than
        // a hash table needs: it shows that role, text and the parts of each action go into the
        // hash beside the id.
        EXPECT_NE(hash(o), hash(m)) << o.text;
    }
}

TEST(RuleBrain, RememberedFacts) {
    const struct {
        std::string text;
        std::optional<std::string> fact;
    } cases[] = {
        {"Remember that I edit video.", "I edit video"},
        {"please remember   my Mac is shared!!", "my Mac is shared"},
        {"PLEASE REMEMBER THAT My Studio Is Upstairs", "My Studio Is Upstairs"},
        {"  \nremember that  . I use Logic ! .\n", "I use Logic"},
        {"Remember that ~/Movies is mine", "~/Movies is mine"},
        {"remember   that x", "that x"},           // "remember " matched, the spaces after it trimmed
        {"Remember that\tI sing.", "that\tI sing"},  // a tab is not the prefix's space
        {"Remember that\u00A0I sing", "that\u00A0I sing"},
        {"Remember.", std::nullopt},
        {"remember that !", std::nullopt},  // the first matching prefix decides
        {"remember", std::nullopt},
        {"Please remember .!", std::nullopt},
        {"Can you remember that I edit video?", std::nullopt},
        {"Remembering that", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleBrain::rememberedFact(c.text), c.fact) << c.text;
}

// The text is split into words, quotes and punctuation are cut from both ends of each, and the
// first word that is "~" or starts with "~/" or "/" is the path. So "?!/?" shrinks to "/", and in
// "Compare ~/A and /B" the second path is ignored. "~user" and "~x/y" fail because the tilde must
// stand alone or be followed by a slash.
TEST(RuleBrain, PathsInTheText) {
    const struct {
        std::string text;
        std::optional<std::string> path;
    } cases[] = {
        {"What is ~/Library/Caches?", "~/Library/Caches"},
        {"What is in “/Applications”?", "/Applications"},
        {"What is ~?", "~"},
        {"What is Library/Caches?", std::nullopt},
        {"Is \"/opt/homebrew\", or '~/.npm', big?!", "/opt/homebrew"},
        {"Compare ~/A and /B", "~/A"},
        {"Explain\n/private/var/vm.", "/private/var/vm"},
        {"What\u2003is\u3000/System?", "/System"},  // split at every kind of white space
        {"What is ~user or ~x/y", std::nullopt},
        {"What is ?!/?", "/"},
        {"?!,.", std::nullopt},
        {"What is ~/My Documents?", "~/My"},  // a path ends at a space, as written
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleBrain::path(c.text), c.path) << c.text;
}

// Puts reads of the history into the same call log as the fixture's other fakes, so that a test
// can see from one list which sources an answer used.
class RecordingHistory final : public HistoryStoring {
public:
    explicit RecordingHistory(std::shared_ptr<test::CallLog> calls) : calls_(std::move(calls)) {}
    void append(const HistoryRecord&) override {}
    // Returns the same single record whatever area or limit is asked for. The fixed date and
    // numbers let an answer given by the brain be compared with one asked for directly.
    std::vector<HistoryRecord> records(std::optional<Area>, std::int64_t) override {
        calls_->add("history");
        HistoryRecord r;
        r.date = test::fixedNow;
        r.title = "Cleanup";
        r.itemCount = 3;
        r.bytes = 5 * MB;
        return {r};
    }
    void clear() override {}

private:
    std::shared_ptr<test::CallLog> calls_;
};

// Each question is put to the brain, then the expected ability is called directly on the same
// data, and both the answers and the logged calls must agree. The expected wording therefore comes
// from the abilities themselves and need not be repeated here.
TEST(RuleBrain, EachQuestionReachesOneAbility) {
    FixtureHome f;
    const std::string& h = f.home;
    test::writeFile(h + "/Library/Caches/c.db", std::string(20000, 'c'));
    test::writeFile(h + "/Movies/clip.mov", std::string(40000, 'm'));
    f.junk.result = resultOf({category("Caches", {item(h + "/Library/Caches/c.db", 20 * MB)})});
    f.large.result = resultOf({category("Large", {item(h + "/Movies/clip.mov", 200 * MB)})});
    f.downloads.result = resultOf({category("Old", {item(h + "/Downloads/x.zip", MB, SafetyLevel::safe, false, "x.zip")})});
    const MacAbilities abilities = f.abilities(std::make_shared<RecordingHistory>(f.calls));
    TempDir memories;
    auto store = std::make_shared<MemoryStore>(memories / "m.json");
    RuleBrain brain(abilities, store);
    EXPECT_EQ(brain.title(), "Built-in answers");

    using Ask = std::function<AbilityAnswer(const MacAbilities&)>;
    // These run against the same abilities object as the brain, with the arguments written out
    // here, so a change to the limits the brain passes may need the same change in this list.
    const Ask recent = [](const MacAbilities& a) { return a.recentChanges(10); };
    const Ask junk = [](const MacAbilities& a) { return a.junk(); };
    const Ask large = [](const MacAbilities& a) { return a.largeFiles(100, 10); };
    const Ask downloads = [](const MacAbilities& a) { return a.downloads(10); };
    const Ask health = [](const MacAbilities& a) { return a.health(); };
    const Ask memory = [](const MacAbilities& a) { return a.memory(); };
    const Ask storage = [](const MacAbilities& a) { return a.storage(std::nullopt); };
    const Ask disk = [](const MacAbilities& a) { return a.diskSpace(); };
    const Ask profile = [](const MacAbilities& a) { return a.macProfile(); };
    // The path is captured by value because the returned function is called long after the
    // argument of explain is gone.
    const auto explain = [](std::string path) { return Ask([path](const MacAbilities& a) { return a.explain(path); }); };
    // Help touches no ability, so for these rows the expected list of calls is empty, and a
    // question that consulted an ability before falling back to help would fail.
    const Ask help = [](const MacAbilities&) { return AbilityAnswer{RuleBrain::helpText(), std::nullopt}; };

    // The answers tell the abilities apart.
    std::set<std::string> distinct;
    // If two abilities gave the same text, a question sent to the wrong one could still pass the
    // comparison below. Ten abilities and the help text must give eleven different strings.
    for (const Ask& a : {recent, junk, large, downloads, health, memory, storage, disk, profile, explain("~"), help})
        distinct.insert(a(abilities).text);
    EXPECT_EQ(distinct.size(), 11u);
    // Empties the log of the calls made by the loop above, which would otherwise be counted
    // against the first question.
    f.calls->take();

    const struct {
        std::string text;
        Ask answer;
    } cases[] = {
        {"Remember.", help},
        {"remember that !", help},
        {"What is ~/Library/Caches?", explain("~/Library/Caches")},
        {"What is in “/Applications”?", explain("/Applications")},
        {"What is ~?", explain("~")},
        {"Is ~/Movies/clip.mov big?", explain("~/Movies/clip.mov")},  // a path before any keyword
        {"What is Library/Caches?", junk},
        {"What did I clean lately?", recent},
        {"Show my history", recent},
        {"Have I removed anything?", recent},
        {"What junk can I clean?", junk},
        {"Any LOGS?", junk},
        {"Is my blog big?", junk},  // "log" inside "blog", and row 2 comes before row 3
        {"What are my largest files?", large},
        {"Show my download folder", downloads},
        {"How healthy is my Mac?", health},
        {"What grade does it get?", health},
        {"Which program is open?", memory},  // "ram" inside "program"
        {"Why so slow", memory},
        {"Where did my space go?", storage},
        {"Which folder uses the disk?", storage},
        {"How much space is free?", disk},
        {"Is the disk full", disk},
        {"What chip is this?", profile},
        {"specs", profile},
        {"Hello", help},
        {"", help},
    };
    for (const auto& c : cases) {
        const ChatMessage reply = brain.reply(c.text);
        // Taking the calls also clears them, so this must happen between the reply and the direct
        // call below; otherwise the two lists would run together.
        const auto called = f.calls->take();
        const ChatMessage expected = ChatMessage::answer(c.answer(abilities));
        EXPECT_EQ(called, f.calls->take()) << c.text << ": calls the ability it answers with, and only that";
        EXPECT_EQ(reply.role, ChatMessage::Role::assistant);
        // Text and actions are compared one by one because whole messages would differ by their
        // ids even when the answers are the same.
        EXPECT_EQ(reply.text, expected.text) << c.text;
        EXPECT_EQ(reply.actions, expected.actions) << c.text;
    }
    EXPECT_EQ(store->all(), std::vector<AssistantMemory>{}) << "none of these is a request to remember";
}

// The fact goes to the store and is quoted back without asking any ability. The last row separates
// the two: the reply quotes all 310 characters, while the store keeps the first 300.
TEST(RuleBrain, ARequestToRememberIsKeptAndQuoted) {
    FixtureHome f;
    TempDir memories;
    auto store = std::make_shared<MemoryStore>(memories / "m.json");
    RuleBrain brain(f.abilities(), store);
    const struct {
        std::string text;
        std::string answer;
        std::string kept;
    } cases[] = {
        {"Remember that I edit video.",
         "I will remember that: “I edit video”. You can see and change what I remember under Memories.", "I edit video"},
        {"please remember   my Mac is shared!!",
         "I will remember that: “my Mac is shared”. You can see and change what I remember under Memories.",
         "my Mac is shared"},
        {"Remember that ~/Movies is mine",
         "I will remember that: “~/Movies is mine”. You can see and change what I remember under Memories.",
         "~/Movies is mine"},
        // The answer quotes the fact as cut from the sentence, whatever the store keeps of it.
        {"Remember " + std::string(310, 'x'),
         "I will remember that: “" + std::string(310, 'x') + "”. You can see and change what I remember under Memories.",
         std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        const ChatMessage reply = brain.reply(c.text);
        EXPECT_EQ(reply.text, c.answer);
        EXPECT_EQ(reply.role, ChatMessage::Role::assistant);
        EXPECT_TRUE(reply.actions.empty());
        // Each pass adds one memory, so the newest is at the back and belongs to the sentence just
        // sent.
        EXPECT_EQ(store->all().back().text, c.kept);
    }
    // A second store opened on the same file sees all four facts, which shows that they were
    // written to disk and not only held in memory by the first store.
    EXPECT_EQ(MemoryStore(memories / "m.json").all().size(), 4u);
    // "Remember that ~/Movies is mine" contains a path, yet nothing was looked up: a request to
    // remember is settled before the search for a path.
    EXPECT_EQ(f.calls->take(), std::vector<std::string>{});
}

// The brain is built without a store here, so a question that is no request to remember must be
// answered without touching it. The whole text is pinned, line breaks and bullets included.
TEST(RuleBrain, TheHelpText) {
    FixtureHome f;
    RuleBrain brain(f.abilities(), nullptr);
    const ChatMessage help = brain.reply("Hello");
    EXPECT_EQ(help.text,
              "I can look at this Mac for you. Ask me, for example:\n"
              "• How much space is free?\n"
              "• What junk can I clean?\n"
              "• What are my largest files?\n"
              "• What is in my Downloads?\n"
              "• How healthy is my Mac?\n"
              "• What uses my memory?\n"
              "• What is ~/Library/Caches?\n"
              "• What did I clean lately?\n"
              "• Remember that I edit video.\n"
              "I never remove anything myself: I show you where to review it.");
    EXPECT_TRUE(help.actions.empty());
    EXPECT_EQ(help.role, ChatMessage::Role::assistant);
}

}  // namespace
}  // namespace kiv
