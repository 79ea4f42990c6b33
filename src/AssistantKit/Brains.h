// Which brain the assistant chats through: the on-device model's where it can run, the built-in
// answers everywhere else, and the sentence that tells the person why.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "AssistantKit/ChatMessage.h"
#include "AssistantKit/MacAbilities.h"
#include "AssistantKit/MemoryStore.h"

namespace kiv::Brains {

struct Available {
    bool operator==(const Available&) const = default;
};
struct Unavailable {
    std::string text;  // why the built-in answers are used
    bool operator==(const Unavailable&) const = default;
};
using OnDevice = std::variant<Available, Unavailable>;

// Worked out anew on every call: before macOS 26 without asking the model, from then on by the
// model's availability.
OnDevice checkOnDevice(const AssistantServices& services);
inline OnDevice onDevice(const AssistantServices& services) { return checkOnDevice(services); }

// The model brain when the model can run, else the rule brain; both over these abilities and
// the one store.
std::shared_ptr<AssistantBrain> make(const MacAbilities& abilities, std::shared_ptr<MemoryStore> memories);

}  // namespace kiv::Brains
