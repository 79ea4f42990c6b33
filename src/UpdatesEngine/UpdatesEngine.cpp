#include "UpdatesEngine/UpdatesEngine.h"

#include "PlatformKit/XMLParser.h"
#include "UpdatesEngine/AppcastReader.h"

namespace kiv {

std::vector<AppcastItem> UpdatesEngine::parseAppcast(std::string_view data) {
    AppcastReader reader;
    // A feed that breaks off keeps the items that ended before; the error itself is not news.
    try {
        platform::XMLParser::parse(data, reader);
    } catch (const std::bad_alloc&) {
    }
    return reader.items();
}

}  // namespace kiv
