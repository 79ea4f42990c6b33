// A scan result as a JSON document, for tests, the benchmark and the app's pages: what the screens
// show of each category, group and item, nothing an engine keeps for the clean itself. An item's id
// is its path. Every error names the member it is about, e.g. "categories[0].groups[1].items[2].bytes".
#pragma once

#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/ScanResult.h"

namespace kiv::resultFile {

Json toJSON(const ScanResult& result);
// Throws DecodingError naming the member; the result is dated `finishedAt`.
ScanResult fromJSON(const Json& document, Date finishedAt);
// Also throws std::runtime_error when the file cannot be read or is not JSON.
ScanResult read(const std::string& path, Date finishedAt);

// The result the pages show when none is given: sections, a locked category, administrator and
// risky items, and the "duplicates" and "photos.similar" categories.
const char* sampleText();
ScanResult sample(Date finishedAt);

}  // namespace kiv::resultFile
