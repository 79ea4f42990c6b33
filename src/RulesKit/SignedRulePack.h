// A rule pack that does not come built into the app travels as a signed rules file: the pack's
// JSON text in Base64 and an Ed25519 signature over exactly those bytes. The verifier turns such a
// file into a RulePack only when the signature holds for the maker's key, the payload is a pack
// and the linter finds nothing wrong with it. The signature is checked before the payload is
// parsed, so an unsigned or tampered payload never reaches the JSON reader.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Json.h"
#include "kiv/BuildSettings.h"
#include "RulesKit/RulePack.h"

namespace kiv {

struct SignedRulePack {
    std::string payload;    // standard Base64 of the pack's UTF-8 JSON text
    std::string signature;  // standard Base64 of the 64-byte Ed25519 signature over those bytes

    SignedRulePack() = default;
    SignedRulePack(std::string payload_, std::string signature_)
        : payload(std::move(payload_)), signature(std::move(signature_)) {}
    bool operator==(const SignedRulePack&) const = default;
};

Json toJSON(const SignedRulePack& file);

// Why an offered pack is not used. It carries no wording for the user; the rule updater's
// describe() gives the sentence.
class RulePackError : public std::runtime_error {
public:
    enum class Kind { notNewer, tooNewForApp, invalidRule, malformed, badSignature };

    static RulePackError notNewer(std::int64_t current, std::int64_t offered);
    static RulePackError tooNewForApp(std::int64_t minimumAppBuild);
    static RulePackError invalidRule(std::string problem);
    static RulePackError malformed();
    static RulePackError badSignature();

    Kind kind() const { return kind_; }
    std::int64_t current() const { return first_; }          // notNewer
    std::int64_t offered() const { return second_; }         // notNewer
    std::int64_t minimumAppBuild() const { return first_; }  // tooNewForApp
    const std::string& problem() const { return problem_; }  // invalidRule

    bool operator==(const RulePackError& other) const {
        return kind_ == other.kind_ && first_ == other.first_ && second_ == other.second_ &&
               problem_ == other.problem_;
    }

private:
    RulePackError(Kind kind, std::int64_t first, std::int64_t second, std::string problem);
    Kind kind_;
    std::int64_t first_;
    std::int64_t second_;
    std::string problem_;
};

namespace RulePackVerifier {

// The maker's signing key: Base64 of a raw 32-byte Ed25519 public key, a build setting.
inline constexpr std::string_view publicKeyBase64 = BuildSettings::rulesPublicKey;

// Reads the JSON form {"payload": text, "signature": text}; other keys are ignored. Throws
// RulePackError::malformed() on anything else.
SignedRulePack decode(std::string_view bytes);

// The pack inside a signed file, or a RulePackError: malformed, badSignature or invalidRule.
RulePack verify(const SignedRulePack& file, std::string_view publicKey);

// The same check with the payload reader handed in; it runs only after the signature verified.
using PackReader = std::function<RulePack(std::string_view utf8)>;
RulePack verify(const SignedRulePack& file, std::string_view publicKey, const PackReader& readPack);

// Ed25519 (RFC 8032) over raw bytes: a 32-byte public key and a 64-byte signature. Any other
// length does not verify.
bool isValidSignature(std::string_view signature, std::string_view message, std::string_view publicKey);

// Standard Base64 with "=" padding; no white space, line break or other character is tolerated.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace RulePackVerifier

namespace RuleLinter {

// "https://", the maker's web host, "/": the only place an announcement may link to.
std::string allowedLinkPrefix();

// The consistency problems of a pack, each beginning with what it is about; empty when the pack
// passes.
std::vector<std::string> problems(const RulePack& pack);

}  // namespace RuleLinter

}  // namespace kiv
