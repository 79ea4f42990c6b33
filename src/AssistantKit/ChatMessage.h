// One message of the assistant's chat, and what both of its brains offer the screen.
#pragma once

#include <string>
#include <vector>

#include "AssistantKit/AbilityAnswer.h"

namespace kiv {

struct ChatMessage {
    enum class Role { person, assistant };

    std::string id;  // a fresh UUID text for every message made
    Role role = Role::assistant;
    std::string text;
    std::vector<SuggestedAction> actions;  // buttons under an assistant message, in order

    ChatMessage(Role role, std::string text, std::vector<SuggestedAction> actions = {});
    // An assistant message with the answer's text and its action, if any.
    static ChatMessage answer(const AbilityAnswer& answer);
    bool operator==(const ChatMessage&) const = default;
};

// Answers a person's message. Each brain turns its own failures into an answer; both only read
// the Mac, through the abilities, and never remove anything.
class AssistantBrain {
public:
    virtual ~AssistantBrain() = default;
    virtual std::string title() const = 0;
    // Blocks the calling worker thread; always one message with the assistant's role.
    virtual ChatMessage reply(const std::string& text) = 0;
};

}  // namespace kiv

template <>
struct std::hash<kiv::ChatMessage> {
    // The id, the role, the text, the number of actions, then each action's title, detail and
    // area's raw text.
    std::size_t operator()(const kiv::ChatMessage& m) const noexcept;
};
