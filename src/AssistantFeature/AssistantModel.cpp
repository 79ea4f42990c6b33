/*
 * Translates the Assistant's tabs to and from their raw text; both directions read the same table,
 * so a new tab needs its row there.
 */
#include "AssistantFeature/AssistantModel.h"

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {
constexpr std::pair<AssistantModel::Tab, const char*> tabs[] = {{AssistantModel::Tab::health, "health"},
                                                                 {AssistantModel::Tab::chat, "chat"}};
}

std::string_view AssistantModel::rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<AssistantModel::Tab> AssistantModel::tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

}  // namespace kiv
