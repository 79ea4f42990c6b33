// The brain that lets the on-device language model answer. The model sees the Mac only through
// eleven tools: nine read-only abilities, the folder explanation and the memory store. Every step
// an ability suggests while the model answers is collected, and the answer carries those steps as
// buttons. When the model fails, the built-in answers reply instead and the next question starts a
// new conversation.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AssistantKit/ChatMessage.h"
#include "AssistantKit/MacAbilities.h"
#include "AssistantKit/MemoryStore.h"
#include "AssistantKit/RuleBrain.h"
#include "PlatformKit/LanguageModel.h"

namespace kiv {

// The steps offered during one reply, each once, in the order first offered. The model may call
// tools on several threads at once, so every operation holds the lock.
class ActionCollector {
public:
    void add(const std::optional<SuggestedAction>& action);
    void removeAll();
    std::vector<SuggestedAction> all() const;

private:
    mutable std::mutex lock_;
    std::vector<SuggestedAction> actions_;
};

// A tool that answers with one ability and collects the step it suggests.
struct AbilityTool {
    std::string name;
    std::string description;
    std::shared_ptr<ActionCollector> collector;
    std::function<AbilityAnswer(const MacAbilities&)> run;
    std::optional<MacAbilities> abilities;

    std::string call() const;
    platform::LanguageModelTool modelTool() const;
};

// Explains a path; its suggested step, if any, is not collected.
struct ExplainTool {
    static constexpr std::string_view pathDescription = "The full path, or a path starting with ~/ for the home folder";

    MacAbilities abilities;
    std::string name;
    std::string description;

    std::string call(const std::string& path) const;
    platform::LanguageModelTool modelTool() const;
};

struct RememberTool {
    static constexpr std::string_view factDescription = "The fact, in a short sentence";

    std::shared_ptr<MemoryStore> memories;
    std::string name;
    std::string description;

    // "Kept." or, for a blank fact, "Nothing was kept."
    std::string call(const std::string& fact) const;
    platform::LanguageModelTool modelTool() const;
};

class ModelBrain final : public AssistantBrain {
public:
    static constexpr std::string_view modelTitle = "On this Mac (Apple Intelligence)";
    static const std::string baseInstructions;

    // The model is the abilities' language model.
    ModelBrain(MacAbilities abilities, std::shared_ptr<MemoryStore> memories, RuleBrain fallback);

    std::string title() const override { return std::string(modelTitle); }
    // One reply at a time: the collector and the conversation belong to the reply under way.
    ChatMessage reply(const std::string& text) override;

    // The base text, then the remembered facts, one "- " line each, when there are any.
    static std::string instructions(const std::vector<AssistantMemory>& memories);
    // The eleven tools in the order the model is given them.
    std::vector<platform::LanguageModelTool> tools() const;

private:
    std::unique_ptr<platform::LanguageModelSession> makeSession() const;

    MacAbilities abilities_;
    std::shared_ptr<MemoryStore> memories_;
    RuleBrain fallback_;
    std::shared_ptr<ActionCollector> collector_ = std::make_shared<ActionCollector>();
    std::unique_ptr<platform::LanguageModelSession> session_;
    std::mutex replying_;
};

}  // namespace kiv
