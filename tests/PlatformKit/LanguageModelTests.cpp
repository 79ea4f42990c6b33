// The on-device model: none on this platform, and the scripted stand-in that tests of its users
// drive: tool calls on threads of its own, answers and failures, and the record of what it got.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "PlatformKit/LanguageModel.h"

namespace kiv::platform {
namespace {

TEST(LanguageModel, ThisPlatformHasNone) {
    auto model = makeSystemLanguageModel();
    EXPECT_EQ(model->availability(), LanguageModelAvailability::deviceNotEligible);
    EXPECT_THROW(model->makeSession("instructions", {}), LanguageModelError);
}

TEST(ScriptedLanguageModel, CallsToolsOnItsOwnThreadsThenAnswersOrFails) {
    ScriptedLanguageModel model;
    std::mutex lock;
    std::set<std::thread::id> callers;
    // Each waiting call holds on until all three have arrived, so the concurrent reply can only
    // finish when they truly run at once.
    std::atomic<int> arrived{0};
    LanguageModelTool echo{"echo", "Says its argument back", {{"text", "What to say"}}, [&](const auto& args) {
                               {
                                   std::lock_guard hold(lock);
                                   callers.insert(std::this_thread::get_id());
                               }
                               if (args.count("wait")) {
                                   ++arrived;
                                   while (arrived.load() < 3) std::this_thread::yield();
                               }
                               return "said " + (args.count("text") ? args.at("text") : std::string("nothing"));
                           }};
    auto session = model.makeSession("Be brief.", {echo});

    model.enqueue({{{"echo", {{"text", "a"}}}, {"echo", {}}}, false, "first answer"});
    EXPECT_EQ(session->respond("one"), "first answer");
    model.enqueue({{{"echo", {{"text", "x"}, {"wait", ""}}}, {"echo", {{"text", "y"}, {"wait", ""}}},
                    {"echo", {{"text", "z"}, {"wait", ""}}}},
                   true,
                   "second answer"});
    EXPECT_EQ(session->respond("two"), "second answer");
    EXPECT_EQ(callers.count(std::this_thread::get_id()), 0u);

    model.enqueue({{}, false, std::nullopt, "Out of memory."});
    try {
        session->respond("three");
        ADD_FAILURE() << "no failure";
    } catch (const LanguageModelError& e) {
        EXPECT_STREQ(e.what(), "Out of memory.");
    }
    // A tool that throws fails the answer with its own error.
    LanguageModelTool broken{"broken", "Fails", {}, [](const auto&) -> std::string { throw std::runtime_error("tool broke"); }};
    auto second = model.makeSession("Other.", {broken});
    model.enqueue({{{"broken", {}}}, false, "never"});
    EXPECT_THROW(second->respond("four"), std::runtime_error);
    // Nothing scripted and no responder: the answer fails.
    EXPECT_THROW(second->respond("five"), LanguageModelError);
    model.setResponder([](const std::string& instructions, const std::string& prompt) {
        return ScriptedLanguageModel::Reply{{}, false, instructions + "|" + prompt};
    });
    EXPECT_EQ(second->respond("six"), "Other.|six");

    auto sessions = model.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].instructions, "Be brief.");
    ASSERT_EQ(sessions[0].tools.size(), 1u);
    EXPECT_EQ(sessions[0].tools[0].arguments, (std::vector<LanguageModelTool::Argument>{{"text", "What to say"}}));
    ASSERT_EQ(sessions[0].exchanges.size(), 3u);
    EXPECT_EQ(sessions[0].exchanges[0].prompt, "one");
    EXPECT_EQ(sessions[0].exchanges[0].toolOutputs, (std::vector<std::string>{"said a", "said nothing"}));
    EXPECT_EQ(sessions[0].exchanges[1].toolOutputs, (std::vector<std::string>{"said x", "said y", "said z"}));
    EXPECT_EQ(sessions[1].exchanges.size(), 3u);

    model.setAvailability(LanguageModelAvailability::modelNotReady);
    EXPECT_EQ(model.availability(), LanguageModelAvailability::modelNotReady);
    EXPECT_THROW(model.makeSession("x", {}), LanguageModelError);
}

}  // namespace
}  // namespace kiv::platform
