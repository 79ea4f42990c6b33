// The Assistant area's model. For now it holds the abilities, the remembered facts, the history and
// the selected tab; the chat's own state comes with its screen.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "AssistantKit/MacAbilities.h"
#include "AssistantKit/MemoryStore.h"
#include "CleanerCore/History.h"

namespace kiv {

class AssistantModel {
public:
    enum class Tab { health, chat };
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(std::string_view raw);

    AssistantModel(std::shared_ptr<const MacAbilities> abilities, std::shared_ptr<MemoryStore> memories,
                   std::shared_ptr<HistoryStoring> history)
        : abilities_(std::move(abilities)), memories_(std::move(memories)), history_(std::move(history)) {}

    Tab tab() const { return tab_; }
    void setTab(Tab tab) { tab_ = tab; }
    const std::shared_ptr<const MacAbilities>& abilities() const { return abilities_; }
    const std::shared_ptr<MemoryStore>& memories() const { return memories_; }
    const std::shared_ptr<HistoryStoring>& history() const { return history_; }

private:
    std::shared_ptr<const MacAbilities> abilities_;
    std::shared_ptr<MemoryStore> memories_;
    std::shared_ptr<HistoryStoring> history_;
    Tab tab_ = Tab::health;
};

}  // namespace kiv
