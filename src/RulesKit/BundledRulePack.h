// The rule pack every program carries inside itself: the pack in use until a downloaded, verified
// pack replaces it, and whenever none can be used.
#pragma once

#include <mutex>
#include <string_view>

#include "RulesKit/RulePack.h"

namespace kiv {

// A pack text decoded once, at the first read, by whichever thread comes first; the others wait
// and see the same value. A text that does not decode gives the empty pack and one fault entry in
// the rules log, never retried.
class OnceDecodedRulePack {
public:
    explicit OnceDecodedRulePack(std::string_view text) : text_(text) {}
    const RulePack& pack() const;

private:
    std::string_view text_;
    mutable std::once_flag once_;
    mutable RulePack pack_;
};

namespace BundledRulePack {
extern const std::string_view json;
// The decoded built-in pack; every read returns the same value.
const RulePack& pack();
}  // namespace BundledRulePack

}  // namespace kiv
