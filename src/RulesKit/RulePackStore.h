// The one rule pack the process uses. It starts from the built-in pack, prefers a signed pack an
// earlier run cached on disk when that pack verifies, is newer and fits this build, and adopts a
// newer signed pack that the updater offers, writing it to the cache file (atomically, byte for
// byte as offered) so that the next start and the MCP server find it. The pack only moves forward.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "RulesKit/RulePack.h"
#include "RulesKit/SignedRulePack.h"

namespace kiv {

class RulePackStore {
public:
    // Never fails: any trouble with the cache file leaves the built-in pack in use, silently.
    RulePackStore(RulePack bundled, std::string cacheURL, std::int64_t appBuild, std::string publicKey);

    // A copy of the pack in use.
    RulePack current() const;

    // Checks an offered signed rules file and, when it is acceptable, writes it to the cache file
    // and puts its pack in use. Throws RulePackError (malformed, badSignature, invalidRule,
    // tooNewForApp, notNewer) or std::system_error / std::filesystem::filesystem_error when the
    // cache cannot be written; in every failing case the pack in use and the file stay as they were.
    RulePack accept(std::string_view bytes);

    const std::string& cacheURL() const { return cacheURL_; }
    std::int64_t appBuild() const { return appBuild_; }

private:
    mutable std::mutex lock_;
    const std::string cacheURL_;
    const std::int64_t appBuild_;
    const std::string publicKey_;
    RulePack pack_;
};

}  // namespace kiv
