// The on-device model's brain with the scripted model: its instructions and eleven tools, the
// steps collected while it answers, the remember tool, the fall-back to the built-in answers, tools
// called from several threads at once, and the choice of brain.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "AssistantFixture.h"
#include "AssistantKit/Brains.h"
#include "AssistantKit/ModelBrain.h"
#include "AssistantKit/RuleBrain.h"
#include "CleanerCore/Log.h"

namespace kiv {
namespace {

using platform::LanguageModelAvailability;
using platform::ScriptedLanguageModel;
using test::category;
using test::FixtureHome;
using test::item;
using test::MB;
using test::resultOf;
using test::TempDir;
using Call = ScriptedLanguageModel::ToolCall;
using Reply = ScriptedLanguageModel::Reply;

// The expected instructions in full. They are compared as a whole, so a change of wording in the
// brain needs the same change here.
const std::string base =
    "You are the assistant inside Kiv Tidewell, an app that cleans and checks Macs. Answer in short, plain sentences. "
    "Use the tools to look at this Mac; never guess a number or a file name. You cannot remove, move or change "
    "anything: when something can be cleaned, say which part of the app reviews it (Cleanup, Files, Apps, "
    "Protection, Speed, Cloud, Storage Map) and that nothing is removed until the person presses the button there.";

// The steps expected from the fixture's data. The 20 MB in this title is the size of the one junk
// item that ModelFixture sets up, so the two have to change together.
const SuggestedAction junkAction{"Review 20 MB in Cleanup", "Nothing is removed until you press Clean.", Area::cleanup};
const SuggestedAction largeAction{"Review large files", "Files lists them; nothing is ticked.", Area::files};
const SuggestedAction downloadsAction{"Review downloads", "Files › Downloads", Area::files};
const SuggestedAction mapAction{"Open the Storage Map", "See every folder by size.", Area::storageMap};

// A home whose junk, large files, downloads and folders each suggest a step, on macOS 26 with the
// scripted model available, and a memory store of its own.
struct ModelFixture {
    FixtureHome f;
    TempDir memoriesFolder;
    // Members are initialised in the order they are declared, so memoriesFolder has to stand above
    // store, and f above model.
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>(memoriesFolder / "assistant-memories.json");
    // The same scripted model that f hands to the abilities, so replies queued here reach the
    // brain under test.
    std::shared_ptr<ScriptedLanguageModel> model = f.fakes.model;

    // The scans are given their results directly, while clip.mov is really written, for the
    // abilities that look at the home folder itself. Its 40,000 bytes on disk are unrelated to the
    // 200 MB in the scripted result.
    ModelFixture() {
        const std::string& h = f.home;
        test::writeFile(h + "/Movies/clip.mov", std::string(40000, 'm'));
        f.junk.result = resultOf({category("Caches", {item(h + "/Library/Caches/c.db", 20 * MB)})});
        f.large.result = resultOf({category("Large", {item(h + "/Movies/clip.mov", 200 * MB)})});
        f.downloads.result =
            resultOf({category("Old", {item(h + "/Downloads/x.zip", MB, SafetyLevel::safe, false, "x.zip")})});
        model->setAvailability(LanguageModelAvailability::available);
    }
    MacAbilities abilities() const { return f.abilities(nullptr, {26, 0, 0}); }
    // Each call makes a new brain, and a new brain starts a new conversation. A test about one
    // conversation has to keep the brain in a variable. The built-in answers get the same store as
    // the model.
    ModelBrain brain() const { return ModelBrain(abilities(), store, RuleBrain(abilities(), store)); }
};

// Builds a reply that succeeds: the text is set and the error message is left empty. Tests of a
// failure write out a Reply with std::nullopt as its text and a message.
Reply answer(std::string text, std::vector<Call> calls = {}, bool concurrently = false) {
    return Reply{std::move(calls), concurrently, std::move(text), {}};
}

// Two brains are made, one before and one after the facts are added. The instructions are put
// together when a conversation starts, so only the second session lists the facts, in the order
// they were added. With no facts the heading is left out as well.
TEST(ModelBrain, InstructionsCarryTheRememberedFacts) {
    ModelFixture m;
    m.model->enqueue(answer("Hello."));
    EXPECT_EQ(m.brain().reply("Hi").text, "Hello.");

    m.store->add("I edit video");
    m.store->add("my Mac is shared");
    m.model->enqueue(answer("Hello again."));
    EXPECT_EQ(m.brain().reply("Hi").text, "Hello again.");

    const auto sessions = m.model->sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].instructions, base);
    EXPECT_EQ(sessions[1].instructions,
              base + "\nWhat the person asked you to remember:\n- I edit video\n- my Mac is shared");
    EXPECT_EQ(ModelBrain::instructions({}), base);
}

TEST(ModelBrain, ElevenToolsInOrderEachAnsweringWithItsAbility) {
    ModelFixture m;
    ModelBrain brain = m.brain();
    EXPECT_EQ(brain.title(), "On this Mac (Apple Intelligence)");
    // These nine tools take no argument. Their order here fixes the order of the tool outputs, so
    // it has to match the answers list further down.
    const std::vector<std::string> abilityTools = {"diskSpace", "macProfile",   "macHealth",         "memoryUse",
                                                   "junkScan",  "largeFiles",   "downloads",         "homeFolderStorage",
                                                   "recentCleanups"};
    std::vector<Call> calls;
    for (const auto& name : abilityTools) calls.push_back({name, {}});
    calls.push_back({"explainPath", {{"path", "~/Movies"}}});
    m.model->enqueue(answer("Done.", calls));
    brain.reply("Tell me everything");

    const auto sessions = m.model->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    using Argument = platform::LanguageModelTool::Argument;
    // Names, descriptions and arguments are what the model is told about each tool. They are
    // compared by position, so the order of the tools counts as well.
    const struct {
        std::string name;
        std::string description;
        std::vector<Argument> arguments;
    } expected[] = {
        {"diskSpace", "Free and used space of each disk", {}},
        {"macProfile", "This Mac's model, chip, memory, macOS version and battery", {}},
        {"macHealth", "The Mac Health grade, its checks and the most useful thing to do", {}},
        {"memoryUse", "Memory use, pressure and the apps using the most memory", {}},
        {"junkScan", "Scans for caches, logs and other junk that can be cleaned safely", {}},
        {"largeFiles", "The largest files in the home folder", {}},
        {"downloads", "Old and large files in the Downloads folder", {}},
        {"homeFolderStorage", "The biggest folders in the home folder", {}},
        {"recentCleanups", "What Kiv Tidewell removed lately", {}},
        {"explainPath", "Explains what a file or folder on this Mac is and whether removing it is safe",
         {{"path", "The full path, or a path starting with ~/ for the home folder"}}},
        {"remember", "Keeps a fact the person explicitly asks you to remember", {{"fact", "The fact, in a short sentence"}}},
    };
    const auto& tools = sessions[0].tools;
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].name, expected[i].name);
        EXPECT_EQ(tools[i].description, expected[i].description);
        EXPECT_EQ(tools[i].arguments, expected[i].arguments) << tools[i].name;
    }

    // The expected outputs come from calling the abilities directly over the same fixture, so the
    // test holds without spelling out any text. The numbers passed here have to match those the
    // tools pass, or the texts could differ.
    const MacAbilities a = m.abilities();
    const std::vector<std::string> answers = {
        a.diskSpace().text,    a.macProfile().text,   a.health().text,
        a.memory().text,       a.junk().text,         a.largeFiles(100, 10).text,
        a.downloads(10).text,  a.storage().text,      a.recentChanges(10).text,
        a.explain("~/Movies").text};
    ASSERT_EQ(sessions[0].exchanges.size(), 1u);
    EXPECT_EQ(sessions[0].exchanges[0].prompt, "Tell me everything");
    // Ten outputs for ten calls: remember is offered to the model but not called in this test.
    EXPECT_EQ(sessions[0].exchanges[0].toolOutputs, answers);
}

TEST(ModelBrain, AReplyCarriesTheStepsItsToolsOfferedEachOnceAndNoneOfEarlierReplies) {
    ModelFixture m;
    ModelBrain brain = m.brain();
    // Seven calls, with largeFiles and junkScan made twice and memoryUse offering no step. The
    // reply keeps each step where it was first offered: large files, junk, Storage Map, downloads.
    m.model->enqueue(answer("You have large files and junk.",
                            {{"largeFiles", {}}, {"memoryUse", {}}, {"junkScan", {}}, {"largeFiles", {}},
                             {"homeFolderStorage", {}}, {"downloads", {}}, {"junkScan", {}}}));
    const ChatMessage first = brain.reply("What can go?");
    EXPECT_EQ(first.role, ChatMessage::Role::assistant);
    EXPECT_EQ(first.text, "You have large files and junk.");
    EXPECT_EQ(first.actions, (std::vector<SuggestedAction>{largeAction, junkAction, mapAction, downloadsAction}));

    m.model->enqueue(answer("Nothing else."));
    // The same brain answers without calling a tool, so a step left over from the first reply
    // would show up here.
    EXPECT_EQ(brain.reply("And?").actions, std::vector<SuggestedAction>{});

    // An explanation never adds a step, even of a place with much in it.
    m.model->enqueue(answer("It is a movie.", {{"explainPath", {{"path", "~/Movies/clip.mov"}}}}));
    const ChatMessage explained = brain.reply("What is clip.mov?");
    EXPECT_EQ(explained.actions, std::vector<SuggestedAction>{});
    EXPECT_EQ(m.model->sessions().size(), 1u) << "one conversation for all three";
    // The tool was given a path starting with ~/ and the expected text uses the same path, so both
    // go through the same expansion. Index 2 is the third question of the one conversation.
    EXPECT_EQ(m.model->sessions()[0].exchanges[2].toolOutputs,
              std::vector<std::string>{m.abilities().explain("~/Movies/clip.mov").text});
}

// Of the four calls, the blank fact and the call without a fact keep nothing and say so to the
// model. The last one is trimmed before it is stored. Remembering offers no step, so the reply has
// no actions.
TEST(ModelBrain, TheRememberToolKeepsRealFactsAtOnce) {
    ModelFixture m;
    ModelBrain brain = m.brain();
    m.model->enqueue(answer("Noted.", {{"remember", {{"fact", "I edit video"}}},
                                       {"remember", {{"fact", " \n "}}},
                                       {"remember", {}},
                                       {"remember", {{"fact", "  my Mac is shared  "}}}}));
    EXPECT_EQ(brain.reply("Remember I edit video").actions, std::vector<SuggestedAction>{});
    EXPECT_EQ(m.model->sessions()[0].exchanges[0].toolOutputs,
              (std::vector<std::string>{"Kept.", "Nothing was kept.", "Nothing was kept.", "Kept."}));
    std::vector<std::string> kept;
    // A new store reads the file again, which shows that the facts were saved during the reply and
    // not just held in memory.
    for (const auto& fact : MemoryStore(m.store->file()).all()) kept.push_back(fact.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"I edit video", "my Mac is shared"}));

    // The last field is empty, so there are no abilities to hand to the function. The call then
    // answers with a fixed text and leaves the collector empty.
    const AbilityTool unset{"junkScan", "Junk", std::make_shared<ActionCollector>(),
                            [](const MacAbilities& a) { return a.junk(); }, std::nullopt};
    EXPECT_EQ(unset.call(), "Not available.");
    EXPECT_EQ(unset.collector->all(), std::vector<SuggestedAction>{});
}

TEST(ModelBrain, AFailedAnswerIsTheBuiltInAnswerAndTheNextQuestionStartsAfresh) {
    ModelFixture m;
    ModelBrain brain = m.brain();
    // A separate rule brain over the same abilities and store supplies the expected answer, so the
    // comparison follows the built-in wording if that changes.
    RuleBrain rules(m.abilities(), m.store);
    m.model->enqueue(answer("Hello."));
    brain.reply("Hi");

    // The steps collected before the failure are not used; the built-in answer's are.
    m.model->enqueue(Reply{{{"largeFiles", {}}}, false, std::nullopt, "The model is busy."});
    ScopedLogCapture log;
    const ChatMessage fallback = brain.reply("What junk can I clean?");
    const ChatMessage expected = rules.reply("What junk can I clean?");
    EXPECT_EQ(fallback.text, expected.text);
    EXPECT_EQ(fallback.actions, expected.actions);
    EXPECT_EQ(fallback.actions, std::vector<SuggestedAction>{junkAction});
    EXPECT_EQ(log.sink().lines(),
              std::vector<std::string>{"[app] On-device answer failed, using built-in answers: The model is busy."});

    // The fact is added after the first conversation began. It can appear in the instructions only
    // if the failure ended that conversation and this question opened a new one.
    m.store->add("I edit video");
    m.model->enqueue(answer("Welcome back."));
    EXPECT_EQ(brain.reply("Hi again").text, "Welcome back.");
    const auto sessions = m.model->sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // The greeting and the failed question both belong to the first conversation; the question
    // after them is the single exchange of the second.
    EXPECT_EQ(sessions[0].exchanges.size(), 2u);
    EXPECT_EQ(sessions[1].instructions, base + "\nWhat the person asked you to remember:\n- I edit video");
    EXPECT_EQ(sessions[1].exchanges.size(), 1u);
    // Still the one line from the failure: an answer that succeeds logs nothing.
    EXPECT_EQ(log.sink().lines().size(), 1u);

    // A model that has gone away by the next conversation: the built-in answer again, and a line.
    m.model->enqueue(Reply{{}, false, std::nullopt, "Interrupted."});
    brain.reply("x");
    // With the model not ready no third conversation can start. The reply is the built-in help
    // text, the third line is logged and the number of sessions stays at two.
    m.model->setAvailability(LanguageModelAvailability::modelNotReady);
    EXPECT_EQ(brain.reply("Hello").text, RuleBrain::helpText());
    EXPECT_EQ(log.sink().lines().size(), 3u);
    EXPECT_EQ(m.model->sessions().size(), 2u);
}

TEST(ModelBrain, ToolsCalledFromSeveralThreadsAtOnce) {
    ModelFixture m;
    ModelBrain brain = m.brain();
    const std::vector<std::string> names = {"diskSpace", "macProfile", "macHealth",         "memoryUse",     "junkScan",
                                            "largeFiles", "downloads", "homeFolderStorage", "recentCleanups"};
    std::vector<Call> calls;
    // Each round makes 9 + 1 + 4 = 14 calls, 42 in all. The facts are numbered round * 4 + i,
    // which gives 0 to 11 without a repeat, so twelve different facts are expected.
    for (int round = 0; round < 3; ++round) {
        for (const auto& name : names) calls.push_back({name, {}});
        calls.push_back({"explainPath", {{"path", "~/Movies"}}});
        for (int i = 0; i < 4; ++i) calls.push_back({"remember", {{"fact", "fact " + std::to_string(round * 4 + i)}}});
    }
    // The same calls are first run one after another, which gives the outputs and steps that the
    // concurrent run is measured against.
    m.model->enqueue(answer("Sequential.", calls, false));
    const ChatMessage alone = brain.reply("one by one");
    // Without this the facts of the sequential run would still be in the store, and the count of
    // twelve below would not be that of the concurrent run alone.
    m.store->removeAll();
    m.model->enqueue(answer("Together.", calls, true));
    const ChatMessage together = brain.reply("all at once");

    const auto sessions = m.model->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    // The comparison is by position, so each output has to stand at the place of its call,
    // whichever thread finished first.
    EXPECT_EQ(sessions[0].exchanges[1].toolOutputs, sessions[0].exchanges[0].toolOutputs);
    // The same steps, each once; their order is whichever tool finished first.
    auto byID = [](std::vector<SuggestedAction> actions) {
        // Sorting by id takes the finishing order out of the comparison but keeps duplicates, so a
        // step collected twice would still fail.
        std::sort(actions.begin(), actions.end(),
                  [](const SuggestedAction& a, const SuggestedAction& b) { return a.id() < b.id(); });
        return actions;
    };
    // The health step is taken from the ability itself, since its wording depends on the checks.
    // It has to exist, because it is dereferenced in the expected list.
    const auto healthAction = m.abilities().health().action;
    ASSERT_TRUE(healthAction);
    // In the sequential run the steps follow the order of the calls: macHealth comes first of the
    // tools that offer one, then junkScan, largeFiles, downloads and homeFolderStorage. Rounds two
    // and three add nothing new.
    EXPECT_EQ(alone.actions,
              (std::vector<SuggestedAction>{*healthAction, junkAction, largeAction, downloadsAction, mapAction}));
    EXPECT_EQ(byID(together.actions), byID(alone.actions));
    EXPECT_EQ(m.store->all().size(), 12u);
    // Remembering from several threads must also leave the file equal to the list in memory.
    EXPECT_EQ(MemoryStore(m.store->file()).all(), m.store->all());
}

// Counts how often the model is asked whether it can run.
class CountingModel final : public platform::LanguageModel {
public:
    explicit CountingModel(LanguageModelAvailability a) : availability_(a) {}
    // Counting happens in a const method, which is why the counter is mutable.
    LanguageModelAvailability availability() const override {
        ++asked;
        return availability_;
    }
    // Finding out whether the model can run must not open a conversation. If it did, this
    // exception would come up in the test.
    std::unique_ptr<platform::LanguageModelSession> makeSession(const std::string&,
                                                                std::vector<platform::LanguageModelTool>) override {
        throw platform::LanguageModelError("Not in this test.");
    }
    mutable std::atomic<int> asked{0};

private:
    LanguageModelAvailability availability_;
};

TEST(Brains, TheReasonForTheBuiltInAnswers) {
    // The one reason given for every system before 26, whatever the model would say about itself.
    const Brains::OnDevice older = Brains::Unavailable{
        "Chatting freely needs macOS 26 and Apple Intelligence; the assistant answers from its built-in list."};
    const struct {
        platform::OperatingSystemVersion system;
        LanguageModelAvailability availability;
        Brains::OnDevice onDevice;
        // How often one read may ask the model. It is 0 below version 26, where the version alone
        // decides, and 1 from 26 on. The row for 15.7 shows that the version's reason wins even
        // when the device is not eligible either.
        int asked;
    } cases[] = {
        {{13, 0, 0}, LanguageModelAvailability::available, older, 0},
        {{14, 6, 1}, LanguageModelAvailability::available, older, 0},
        {{15, 7, 0}, LanguageModelAvailability::deviceNotEligible, older, 0},
        {{26, 0, 0}, LanguageModelAvailability::available, Brains::Available{}, 1},
        {{27, 1, 0}, LanguageModelAvailability::available, Brains::Available{}, 1},
        {{26, 0, 0},
         LanguageModelAvailability::deviceNotEligible,
         Brains::Unavailable{"This Mac cannot run Apple Intelligence, so the assistant answers from its built-in list."},
         1},
        {{26, 0, 0},
         LanguageModelAvailability::appleIntelligenceNotEnabled,
         Brains::Unavailable{"Turn on Apple Intelligence in System Settings to chat freely; until then the assistant "
                             "answers from its built-in list."},
         1},
        {{26, 1, 0},
         LanguageModelAvailability::modelNotReady,
         Brains::Unavailable{"Apple Intelligence is still getting ready. Until it is, the assistant answers from its "
                             "built-in list."},
         1},
        {{26, 0, 0},
         LanguageModelAvailability::other,
         Brains::Unavailable{"Apple Intelligence is not available, so the assistant answers from its built-in list."},
         1},
    };
    for (const auto& c : cases) {
        // New services and a new model for each case, so the count starts at zero.
        AssistantServices services;
        auto model = std::make_shared<CountingModel>(c.availability);
        services.languageModel = model;
        services.systemVersion = c.system;
        EXPECT_EQ(Brains::onDevice(services), c.onDevice) << c.system.text();
        // The count is read before checkOnDevice runs, so it covers the single call to onDevice
        // above.
        EXPECT_EQ(model->asked.load(), c.asked) << c.system.text() << ": nothing is kept between reads";
        EXPECT_EQ(Brains::checkOnDevice(services), c.onDevice);
    }

    // This platform's own model, on the version the build stands for and on 26.
    AssistantServices here;
    here.languageModel = platform::makeSystemLanguageModel();
    here.systemVersion = platform::runningSystemVersion();
    // The version comes from the running system, so the answer for older systems can be expected
    // only when it is below 26.
    if (here.systemVersion.major < 26) {
        EXPECT_EQ(Brains::onDevice(here), older);
    }
    // Setting the version to 26 gets past the version check, so the answer now comes from the
    // platform's model. The text expected is the one for a device that is not eligible.
    here.systemVersion = {26, 0, 0};
    EXPECT_EQ(Brains::onDevice(here),
              Brains::OnDevice(Brains::Unavailable{
                  "This Mac cannot run Apple Intelligence, so the assistant answers from its built-in list."}));
}

TEST(Brains, MakeChoosesTheModelOnlyWhereItCanRun) {
    ModelFixture m;
    const struct {
        platform::OperatingSystemVersion system;
        LanguageModelAvailability availability;
        std::string title;
    } cases[] = {
        {{14, 0, 0}, LanguageModelAvailability::available, "Built-in answers"},
        {{15, 0, 0}, LanguageModelAvailability::available, "Built-in answers"},
        {{26, 0, 0}, LanguageModelAvailability::appleIntelligenceNotEnabled, "Built-in answers"},
        {{26, 0, 0}, LanguageModelAvailability::deviceNotEligible, "Built-in answers"},
        {{26, 0, 0}, LanguageModelAvailability::available, "On this Mac (Apple Intelligence)"},
    };
    for (const auto& c : cases) {
        // The abilities made on the next line use this same model, so its availability has to be
        // set before the brain is chosen.
        m.model->setAvailability(c.availability);
        const auto brain = Brains::make(m.f.abilities(nullptr, c.system), m.store);
        EXPECT_EQ(brain->title(), c.title) << c.system.text();
        // The title and the type are checked separately, and both casts are made, so a brain with
        // the right title but of the wrong class fails.
        EXPECT_EQ(dynamic_cast<ModelBrain*>(brain.get()) != nullptr, c.title != "Built-in answers");
        EXPECT_EQ(dynamic_cast<RuleBrain*>(brain.get()) != nullptr, c.title == "Built-in answers");
    }

    // The model brain and its built-in answers share the one store.
    m.model->setAvailability(LanguageModelAvailability::available);
    const auto brain = Brains::make(m.abilities(), m.store);
    m.model->enqueue(Reply{{{"remember", {{"fact", "from the model"}}}}, false, std::nullopt, "Failed."});
    ScopedLogCapture log;
    brain->reply("Remember that I edit video.");
    std::vector<std::string> kept;
    for (const auto& fact : m.store->all()) kept.push_back(fact.text);
    EXPECT_EQ(kept, (std::vector<std::string>{"from the model", "I edit video"}));

    // The app's own services here: the built-in answers.
    const auto running = AssistantServices::current(Locations(m.f.home, "/", 501));
    // The scanners and other helpers can be null here, because this brain is asked for its title
    // and no question.
    const MacAbilities own(m.f.home, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, running);
    EXPECT_EQ(Brains::make(own, m.store)->title(), "Built-in answers");
}

}  // namespace
}  // namespace kiv
