// Finding newer versions of the other installed applications.
#pragma once

#include <string_view>
#include <vector>

#include "UpdatesEngine/AppcastItem.h"

namespace kiv {

class UpdatesEngine {
public:
    // The releases of an appcast feed, in document order: one for each entry that names no channel
    // and has a usable download address and a machine version. Never fails: a feed that is not
    // XML, or breaks off, gives the items whose entries ended before.
    static std::vector<AppcastItem> parseAppcast(std::string_view data);
};

}  // namespace kiv
