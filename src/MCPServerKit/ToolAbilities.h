// The read-only abilities as the MCP tools see them: the ten operations of MacAbilities behind one
// interface, so that the server can be run and tested over stand-ins that answer at once. The
// real ones are a MacAbilities value copied in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AssistantKit/AbilityAnswer.h"
#include "AssistantKit/MacAbilities.h"

namespace kiv {

class ToolAbilities {
public:
    virtual ~ToolAbilities() = default;

    // Each blocks until it has its answer and never throws.
    virtual AbilityAnswer diskSpace() const = 0;
    virtual AbilityAnswer macProfile() const = 0;
    virtual AbilityAnswer health() const = 0;
    virtual AbilityAnswer memory() const = 0;
    virtual AbilityAnswer junk() const = 0;
    virtual AbilityAnswer largeFiles(std::int64_t minimumMB, std::int64_t limit) const = 0;
    virtual AbilityAnswer downloads(std::int64_t limit) const = 0;
    virtual AbilityAnswer storage(const std::optional<std::string>& of) const = 0;
    virtual AbilityAnswer explain(const std::string& path) const = 0;
    virtual AbilityAnswer recentChanges(std::int64_t limit) const = 0;

    static std::shared_ptr<const ToolAbilities> of(MacAbilities abilities);
};

// Stand-ins that answer at once with the text of their own call, such as
// `largeFiles(minimumMB: 100, limit: 10)` or `storage(of: none)`, a path shown in double quotes.
// Only junk() carries an action: the Cleanup one.
class EchoAbilities : public ToolAbilities {
public:
    AbilityAnswer diskSpace() const override;
    AbilityAnswer macProfile() const override;
    AbilityAnswer health() const override;
    AbilityAnswer memory() const override;
    AbilityAnswer junk() const override;
    AbilityAnswer largeFiles(std::int64_t minimumMB, std::int64_t limit) const override;
    AbilityAnswer downloads(std::int64_t limit) const override;
    AbilityAnswer storage(const std::optional<std::string>& of) const override;
    AbilityAnswer explain(const std::string& path) const override;
    AbilityAnswer recentChanges(std::int64_t limit) const override;
};

}  // namespace kiv
