/*
 * Turns the bytes of a signed rules file into a checked RulePack or a RulePackError. decode()
 * splits the JSON wrapper into two Base64 texts; verify() then decodes them, checks the signature,
 * parses the payload and runs the linter, in that order, and stops at the first step that fails.
 * The linter itself does not stop at one finding: it gathers the problems of the whole pack, and
 * verify() reports the first. Apart from the loaded crypto library the functions share no state.
 */
#include "RulesKit/SignedRulePack.h"

#include <memory>
#include <set>

#include "PlatformKit/LibCrypto.h"
#include "kiv/BuildSettings.h"

namespace kiv {

Json toJSON(const SignedRulePack& file) { return Json{{"payload", file.payload}, {"signature", file.signature}}; }

// The base class is initialised before the members, so the lambda still reads `problem` whole
// before it is moved into problem_. The two numbers depend on the kind: notNewer fills both,
// tooNewForApp only the first, and the other kinds leave them at 0.
RulePackError::RulePackError(Kind kind, std::int64_t first, std::int64_t second, std::string problem)
    : std::runtime_error([&] {
          switch (kind) {
          case Kind::notNewer:
              return "RulePackError.notNewer(current: " + std::to_string(first) + ", offered: " + std::to_string(second) + ")";
          case Kind::tooNewForApp: return "RulePackError.tooNewForApp(" + std::to_string(first) + ")";
          case Kind::invalidRule: return "RulePackError.invalidRule(" + problem + ")";
          case Kind::malformed: return std::string("RulePackError.malformed");
          case Kind::badSignature: return std::string("RulePackError.badSignature");
          }
          return std::string("RulePackError");
      }()),
      kind_(kind), first_(first), second_(second), problem_(std::move(problem)) {}

RulePackError RulePackError::notNewer(std::int64_t current, std::int64_t offered) {
    return RulePackError(Kind::notNewer, current, offered, {});
}
RulePackError RulePackError::tooNewForApp(std::int64_t minimumAppBuild) {
    return RulePackError(Kind::tooNewForApp, minimumAppBuild, 0, {});
}
RulePackError RulePackError::invalidRule(std::string problem) {
    return RulePackError(Kind::invalidRule, 0, 0, std::move(problem));
}
RulePackError RulePackError::malformed() { return RulePackError(Kind::malformed, 0, 0, {}); }
RulePackError RulePackError::badSignature() { return RulePackError(Kind::badSignature, 0, 0, {}); }

namespace RulePackVerifier {

// Empty text decodes to an empty string, not to nullopt; verify() refuses an empty key or
// signature later by its length.
std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding only at the very end, and only in the last two places.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            // Once a "=" was seen, the rest of the group must be "=" too, so "TQ=x" is refused.
            if (padding > 0) return std::nullopt;
            v[k] = value(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits, cut into three bytes. "TWFu" gives 19, 22, 5, 46, which
        // is 0x4D616E, "Man". Each "=" drops one byte from the end: "TQ==" gives 0x4D0000 and only
        // "M" is written.
        const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.push_back(static_cast<char>((bits >> 16) & 0xff));
        if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(bits & 0xff));
    }
    return out;
}

bool isValidSignature(std::string_view signature, std::string_view message, std::string_view publicKey) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    const LibCrypto& crypto = libcrypto();
    // Without a usable crypto library nothing verifies, so verify() reports badSignature rather
    // than letting a pack through unchecked.
    if (!crypto.usable()) return false;
    std::unique_ptr<EVP_PKEY, decltype(crypto.PKEY_free)> key(
        crypto.PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
        crypto.PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(crypto.MD_CTX_free)> context(crypto.MD_CTX_new(), crypto.MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL accepts it only in
    // the one-shot form, with the whole message in a single DigestVerify call.
    if (!context || crypto.DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match. A mismatch gives 0 and other errors may give a negative number, so the
    // result must not be tested as a plain truth value.
    return crypto.DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

SignedRulePack decode(std::string_view bytes) {
    try {
        const Json j = Json::parse(bytes.begin(), bytes.end());
        // The RulePackError thrown inside this block is not a Json::exception, so it passes the
        // handler below unchanged.
        if (!j.is_object()) throw RulePackError::malformed();
        const auto payload = j.find("payload");
        const auto signature = j.find("signature");
        if (payload == j.end() || signature == j.end() || !payload->is_string() || !signature->is_string())
            throw RulePackError::malformed();
        return SignedRulePack(payload->get<std::string>(), signature->get<std::string>());
    } catch (const Json::exception&) {
        throw RulePackError::malformed();
    }
}

RulePack verify(const SignedRulePack& file, std::string_view publicKey) {
    return verify(file, publicKey, [](std::string_view utf8) { return decodeRulePack(utf8); });
}

RulePack verify(const SignedRulePack& file, std::string_view publicKey, const PackReader& readPack) {
    const auto payload = decodeBase64(file.payload);
    if (!payload) throw RulePackError::malformed();
    const auto signature = decodeBase64(file.signature);
    if (!signature) throw RulePackError::malformed();
    const auto key = decodeBase64(publicKey);
    // A key of the wrong length is malformed, while a signature of the wrong length fails in the
    // next step as badSignature.
    if (!key || key->size() != 32) throw RulePackError::malformed();
    if (!isValidSignature(*signature, *payload, *key)) throw RulePackError::badSignature();

    RulePack pack;
    // Whatever standard exception the reader throws leaves as a RulePackError. The store's
    // constructor catches only that type when it reads the cache, so a DecodingError escaping from
    // here would stop the store from being built.
    try {
        pack = readPack(*payload);
    } catch (const RulePackError&) {
        throw;
    } catch (const std::exception&) {
        throw RulePackError::malformed();
    }
    const auto found = RuleLinter::problems(pack);
    if (!found.empty()) throw RulePackError::invalidRule(found.front());
    return pack;
}

}  // namespace RulePackVerifier

namespace RuleLinter {

namespace {

// The junk engine's own finders use ids under this prefix, and their items skip the scan's path
// check; a downloaded rule must not pass itself off as one of them.
constexpr std::string_view reservedPrefix = "special.";

// The horizontal white space that trimming removes: tab and the space separators. Line breaks
// stay, so a text of one line break is not empty.
bool isHorizontalSpace(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point that starts at `i` and its length in bytes; a stray byte reads as itself.
std::pair<char32_t, size_t> codePointAt(std::string_view s, size_t i) {
    // The leading bits of the first byte give the length, and a sequence cut off by the end of the
    // text counts as one byte. The bytes C2 A0 have length 2: the mask 0x1F leaves 2, and (2 << 6)
    // | 0x20 is 0xA0, the no-break space. `i` must lie inside the text.
    const auto b = static_cast<unsigned char>(s[i]);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + length > s.size()) length = 1;
    if (length == 1) return {b, 1};
    char32_t c = b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {c, length};
}

// Empty text is blank as well. The step is at least one byte, so the loop ends on malformed UTF-8
// too.
bool isBlank(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto [c, length] = codePointAt(s, i);
        if (!isHorizontalSpace(c)) return false;
        i += length;
    }
    return true;
}

bool staysInsideAnchor(const std::string& pattern) {
    // A path ends at a NUL, so a piece "..\0x" would climb out like "..".
    if (pattern.starts_with('/') || pattern.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (true) {
        const auto slash = pattern.find('/', start);
        const std::string_view piece = std::string_view(pattern).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

// The closing slash ends the host name, so an address whose host merely begins with the web host
// does not match the prefix.
std::string allowedLinkPrefix() { return "https://" + std::string(BuildSettings::webHost) + "/"; }

std::vector<std::string> problems(const RulePack& pack) {
    std::vector<std::string> found;
    std::set<std::string> ruleIDs;
    for (const Rule& rule : pack.rules) {
        const std::string& id = rule.id;
        if (!ruleIDs.insert(id).second) found.push_back(id + ": the id is used twice");
        if (id.starts_with(reservedPrefix)) found.push_back(id + ": ids that begin with \"special.\" are reserved for the app");

        if (rule.match == MatchKind::glob) {
            if (!rule.pattern || rule.pattern->empty()) {
                found.push_back(id + ": a glob rule needs a pattern");
                // Skips the rule's remaining checks, so its name lists, removal methods and reason
                // are not reported until it has a pattern.
                continue;
            }
            if (!staysInsideAnchor(*rule.pattern)) found.push_back(id + ": the pattern must stay inside its anchor");
        } else if (rule.pattern) {
            found.push_back(id + ": only glob rules have a pattern");
        }

        for (const auto* list : {&rule.include, &rule.exclude, &rule.review}) {
            if (!*list) continue;
            for (const std::string& name : **list)
                if (name.find('/') != std::string::npos || name == "..")
                    found.push_back(id + ": a name pattern cannot contain a folder");
        }

        // An unset method never equals trash, which agrees with methodForFolders() and
        // methodForFiles() falling back to deletion.
        const bool trash = rule.folderMethod == RemovalMethod::trash || rule.fileMethod == RemovalMethod::trash;
        if (trash && rule.anchor != AnchorID::deviceBackups)
            found.push_back(id + ": junk rules delete; only backups go to the Trash");

        if (isBlank(rule.reason)) found.push_back(id + ": the reason is empty");
    }

    if (pack.threats) {
        for (const ThreatIndicator& threat : *pack.threats)
            if (!threat.isWellFormed())
                found.push_back("threat " + threat.name + ": " + threat.value + " is not a " +
                                std::string(ThreatIndicator::rawValue(threat.kind)));
    }

    if (pack.announcements) {
        const std::string prefix = allowedLinkPrefix();
        // Kept apart from the rule ids, so an announcement may share its id with a rule.
        std::set<std::string> announcementIDs;
        for (const Announcement& a : *pack.announcements) {
            const std::string about = "announcement " + a.id;
            if (!announcementIDs.insert(a.id).second) found.push_back(about + ": the id is used twice");
            if (a.link && !a.link->starts_with(prefix)) found.push_back(about + ": links may only open " + prefix);
            if (isBlank(a.title) || isBlank(a.body)) found.push_back(about + ": the title or the text is empty");
        }
    }
    return found;
}

}  // namespace RuleLinter

}  // namespace kiv
