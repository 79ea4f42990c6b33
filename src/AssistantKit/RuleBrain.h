// The brain that works without a language model: a request to remember, a path to explain, or one
// of eight kinds of question, each recognised by fixed words and answered by one read-only
// ability; anything else gets the list of example questions. It is the assistant wherever the
// on-device model cannot run, and the model brain's answer whenever the model fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AssistantKit/ChatMessage.h"
#include "AssistantKit/MacAbilities.h"
#include "AssistantKit/MemoryStore.h"

namespace kiv {

class RuleBrain final : public AssistantBrain {
public:
    static constexpr std::string_view builtInTitle = "Built-in answers";

    RuleBrain(MacAbilities abilities, std::shared_ptr<MemoryStore> memories);

    std::string title() const override { return std::string(builtInTitle); }
    // Safe to call from several threads at once: it keeps no state of its own.
    ChatMessage reply(const std::string& text) override;

    // The fact of "remember (that) ..." or "please remember (that) ...", with the person's
    // capitals; none when there is no such request or nothing is left to remember.
    static std::optional<std::string> rememberedFact(std::string_view text);
    // The first word that is a path ("/...", "~/..." or "~") once quotes and marks are trimmed,
    // as written.
    static std::optional<std::string> path(std::string_view text);
    static std::string helpText();

    const MacAbilities& abilities() const { return abilities_; }
    const std::shared_ptr<MemoryStore>& memories() const { return memories_; }

private:
    MacAbilities abilities_;
    std::shared_ptr<MemoryStore> memories_;
};

}  // namespace kiv
