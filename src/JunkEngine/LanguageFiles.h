// Translations of apps into languages the user does not use. They are taken out of a bundle only
// while the app's signature still holds without them: moved into a holding folder, the signature
// checked again, and only then deleted, or else put back.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCatalogKit/AppCatalog.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanPreferences.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/PreferredLanguages.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv::languagefiles {

inline constexpr const char* ruleID = "special.languages";
inline constexpr const char* pathPrefix = "languages:";
inline constexpr std::int64_t minimumBytes = 512000;

// Old-style folder names ("English.lproj") to language codes; keys in lower case.
const std::map<std::string, std::string>& legacyLanguageNames();
// "en" for English, en_GB, en-GB and en; "pt" for pt-BR; "zh" for zh-Hans and zh_TW.
std::string languageCode(const std::string& name);
// The codes of the given languages, English always among them.
std::set<std::string> keptLanguageCodes(const std::vector<std::string>& languages);
// CFBundleDevelopmentRegion of the app's Info.plist, when it is text.
std::optional<std::string> developmentRegion(const std::string& app);
// The translation folders of a Resources folder that may go, sorted; none when going would leave
// the app without any translation.
std::vector<std::string> removableLanguageFolders(const std::string& resources,
                                                  const std::optional<std::string>& developmentRegion,
                                                  const std::set<std::string>& keep);

// What the finder and the removal stand on.
struct Services {
    std::shared_ptr<const platform::CodeSigning> signing;
    std::shared_ptr<const platform::PreferredLanguages> languages;
    AppCatalog::Reader read;  // AppReader::read over the same signing facility
};
Services defaultServices();

std::vector<ScanItem> find(const ScanContext& context, const Services& services);
// The gate is the item cleaner's; the held folders go through a copy of it that also allows the
// holding folder, since the app's own support folder is protected as a whole.
ItemOutcome remove(const ScanItem& item, const RemovalGate& gate, const std::string& holdingFolder,
                   const Services& services);

}  // namespace kiv::languagefiles
