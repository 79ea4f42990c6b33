/*
 * Turns the raw signing information of a bundle into plain facts. read() starts from the defaults
 * and fills in a field only when its value is there and has the expected type, so partial
 * information gives partial facts and not a failure. The Apple check is a separate query, made
 * last and only for signed code.
 */
#include "AppCatalogKit/SigningFacts.h"

#include <string_view>

namespace kiv {

namespace {

constexpr std::string_view developerIDPrefix = "Developer ID Application: ";
constexpr const char* applicationGroupsKey = "com.apple.security.application-groups";

// "Developer ID Application: Firm (TEAMID)" names Firm; a firm whose name holds " (" keeps it,
// since only the last parenthesis is the team.
std::optional<std::string> makerFromSummary(std::string_view summary) {
    if (!summary.starts_with(developerIDPrefix)) return std::nullopt;
    std::string_view rest = summary.substr(developerIDPrefix.size());
    // With no " (" in the text, all that follows the prefix is the name.
    if (size_t team = rest.rfind(" ("); team != std::string_view::npos) rest = rest.substr(0, team);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

}  // namespace

SigningFacts SigningFacts::read(const std::string& path, const platform::CodeSigning& signing,
                                const platform::StaticCodeChecking& staticCode) {
    SigningFacts facts;
    std::optional<platform::SigningInformation> info = signing.signingInformation(path);
    if (!info) return facts;

    // An identifier in the information is what counts as being signed.
    facts.isSigned = info->identifier.has_value();
    // The flags may arrive as a signed or an unsigned number, so both readings are tried. If
    // neither works, isAdHoc stays false.
    if (info->flags) {
        if (std::optional<std::int64_t> flags = info->flags->integer())
            facts.isAdHoc = (*flags & platform::adHocSigningFlag) != 0;
        else if (std::optional<std::uint64_t> wide = info->flags->unsignedInteger())
            facts.isAdHoc = (*wide & platform::adHocSigningFlag) != 0;
    }
    if (info->teamIdentifier)
        if (const std::string* team = info->teamIdentifier->text()) facts.teamID = *team;
    // Only the first certificate, the signer's own, can name the maker; the later ones belong to
    // the authorities above it.
    if (info->certificateSummaries && !info->certificateSummaries->empty())
        facts.maker = makerFromSummary(info->certificateSummaries->front());
    if (info->entitlements)
        if (const platform::PropertyList* groups = info->entitlements->find(applicationGroupsKey))
            if (auto texts = groups->texts()) facts.appGroups = std::move(*texts);
    // Only a satisfied check counts as Apple's; another outcome leaves the app an ordinary one.
    if (facts.isSigned) facts.isApple = staticCode.checkAppleAnchor(path) == platform::StaticCodeCheck::satisfied;
    return facts;
}

}  // namespace kiv
