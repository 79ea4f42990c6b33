/*
 * Picks the brain for the chat and words the reason when the model cannot be used. make calls
 * checkOnDevice, which looks at the system version first and at the model's availability second,
 * and then builds the brain that fits. make looks only at which alternative came back, not at the
 * sentence inside it.
 */
#include "AssistantKit/Brains.h"

#include "AssistantKit/ModelBrain.h"
#include "AssistantKit/RuleBrain.h"

namespace kiv::Brains {

namespace {

constexpr int firstModelSystem = 26;

// The default branch takes every remaining value, so a missing model, which checkOnDevice passes
// as other, gets the general sentence.
std::string reasonText(platform::LanguageModelAvailability reason) {
    switch (reason) {
        case platform::LanguageModelAvailability::deviceNotEligible:
            return "This Mac cannot run Apple Intelligence, so the assistant answers from its built-in list.";
        case platform::LanguageModelAvailability::appleIntelligenceNotEnabled:
            return "Turn on Apple Intelligence in System Settings to chat freely; until then the assistant answers "
                   "from its built-in list.";
        case platform::LanguageModelAvailability::modelNotReady:
            return "Apple Intelligence is still getting ready. Until it is, the assistant answers from its built-in "
                   "list.";
        default:
            return "Apple Intelligence is not available, so the assistant answers from its built-in list.";
    }
}

}  // namespace

OnDevice checkOnDevice(const AssistantServices& services) {
    if (services.systemVersion.major < firstModelSystem)
        return Unavailable{"Chatting freely needs macOS 26 and Apple Intelligence; the assistant answers from its "
                           "built-in list."};
    // A null model is treated as other, so services without one still yield a reason.
    const auto availability = services.languageModel ? services.languageModel->availability()
                                                     : platform::LanguageModelAvailability::other;
    if (availability == platform::LanguageModelAvailability::available) return Available{};
    return Unavailable{reasonText(availability)};
}

std::shared_ptr<AssistantBrain> make(const MacAbilities& abilities, std::shared_ptr<MemoryStore> memories) {
    // Built in either case, because the model brain takes the rule brain over as well. The store
    // is copied here and moved only afterwards, so both brains share one.
    RuleBrain rules(abilities, memories);
    if (std::holds_alternative<Available>(checkOnDevice(abilities.services())))
        return std::make_shared<ModelBrain>(abilities, std::move(memories), std::move(rules));
    return std::make_shared<RuleBrain>(std::move(rules));
}

}  // namespace kiv::Brains
