// The malware data every check rests on: what the system's own XProtect bundle says (the
// Gatekeeper block database, the XProtect signature list and the blocked extensions) and the
// maker's threat indicators from the rule pack. One immutable value, loaded from disk once per
// rule-pack version and then read by any number of checks at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "RulesKit/ThreatIndicator.h"
#include "ThreatEngine/SignatureIndex.h"
#include "ThreatEngine/XProtectMatch.h"

namespace kiv {

struct ThreatLists {
    // The Contents folder of the system's XProtect bundle.
    static constexpr const char* appleFolder = "/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents";

    std::unordered_set<std::string> blockedCDHashes;  // lower-case hex
    std::unordered_set<std::string> blockedTeams;
    std::unordered_map<std::string, std::string> identities;  // SHA-1 (lower-case hex) to entry name
    std::vector<XProtectSignature> signatures;                // in the XProtect list's order
    std::unordered_set<std::string> blockedExtensions;        // team + "|" + bundle identifier
    std::unordered_map<std::string, std::string> kivSHA256;
    std::unordered_map<std::string, std::string> kivCDHashes;
    std::unordered_map<std::string, std::string> kivTeams;
    std::unordered_map<std::string, std::string> kivBundleIDs;
    std::optional<std::string> appleVersion;
    std::int64_t kivVersion = 0;

    // The signatures compiled for checking; load() builds it. A checker over lists whose
    // signatures were changed since (or never indexed) compiles its own.
    std::shared_ptr<const SignatureIndex> signatureIndex;

    std::int64_t appleCount() const;
    std::int64_t kivCount() const;

    // Never fails: a source that is missing, unreadable or malformed leaves its fields empty and
    // the others are still read. Opens nothing but gk.db, XProtect.plist, XProtect.meta.plist and
    // Info.plist, all for reading.
    static ThreatLists load(const std::string& appleFolder, const std::vector<ThreatIndicator>& kiv,
                            std::int64_t kivVersion);

    // Compiles the signatures as they are now.
    void indexSignatures();

    // Every list and version; the compiled index is left out.
    bool operator==(const ThreatLists& other) const;
};

}  // namespace kiv
