/*
 * Makes chat messages, each with its own fresh id, and hashes them. Since the id counts in
 * equality and in the hash, two messages made separately with the same text differ.
 */
#include "AssistantKit/ChatMessage.h"

#include "CleanerCore/UUIDText.h"

namespace kiv {

ChatMessage::ChatMessage(Role r, std::string t, std::vector<SuggestedAction> a)
    : id(randomUUIDText()), role(r), text(std::move(t)), actions(std::move(a)) {}

ChatMessage ChatMessage::answer(const AbilityAnswer& answer) {
    std::vector<SuggestedAction> actions;
    if (answer.action) actions.push_back(*answer.action);
    return ChatMessage(Role::assistant, answer.text, std::move(actions));
}

}  // namespace kiv

std::size_t std::hash<kiv::ChatMessage>::operator()(const kiv::ChatMessage& m) const noexcept {
    const std::hash<std::string_view> h;
    std::size_t seed = h(m.id);
    // Multiplying before the XOR makes the order count, so the same actions in another order
    // normally give another hash.
    const auto mix = [&seed](std::size_t v) { seed = seed * 1000003u ^ v; };
    mix(static_cast<std::size_t>(m.role));
    mix(h(m.text));
    mix(m.actions.size());
    for (const auto& a : m.actions) {
        mix(h(a.title));
        mix(h(a.detail));
        mix(h(kiv::area::rawValue(a.area)));
    }
    return seed;
}
