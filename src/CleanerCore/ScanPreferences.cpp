/*
 * Writes and reads the scan settings as one flat JSON object. The two functions must use the same
 * keys: since every key is required on reading, one that only the reader knows would make it
 * refuse what the writer produced.
 */
#include "CleanerCore/ScanPreferences.h"

namespace kiv {

Json toJSON(const ScanPreferences& p) {
    Json j;
    j["largeFileMinBytes"] = p.largeFileMinBytes;
    j["oldFileAgeDays"] = p.oldFileAgeDays;
    j["duplicateMinBytes"] = p.duplicateMinBytes;
    j["skipCloudFolders"] = p.skipCloudFolders;
    j["showHiddenInStorageMap"] = p.showHiddenInStorageMap;
    // Copied to a vector in the set's sorted order, so equal settings give the same array.
    j["disabledJunkCategories"] = std::vector<std::string>(p.disabledJunkCategories.begin(), p.disabledJunkCategories.end());
    j["includeLanguageFiles"] = p.includeLanguageFiles;
    j["keptLanguages"] = p.keptLanguages;
    return j;
}

ScanPreferences scanPreferencesFromJSON(const Json& j) {
    json::object(j, "scan preferences");
    ScanPreferences p;
    p.largeFileMinBytes = json::requiredAs(j, "largeFileMinBytes", json::int64);
    p.oldFileAgeDays = json::requiredAs(j, "oldFileAgeDays", json::int64);
    p.duplicateMinBytes = json::requiredAs(j, "duplicateMinBytes", json::int64);
    p.skipCloudFolders = json::requiredAs(j, "skipCloudFolders", json::boolean);
    p.showHiddenInStorageMap = json::requiredAs(j, "showHiddenInStorageMap", json::boolean);
    auto disabled = json::requiredAs(j, "disabledJunkCategories", json::strings);
    // Going back into a set drops repeated names; keptLanguages below stays a vector, keeping
    // order and repeats.
    p.disabledJunkCategories = {disabled.begin(), disabled.end()};
    p.includeLanguageFiles = json::requiredAs(j, "includeLanguageFiles", json::boolean);
    p.keptLanguages = json::requiredAs(j, "keptLanguages", json::strings);
    return p;
}

}  // namespace kiv
