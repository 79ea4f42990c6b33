// The event handler behind the appcast reading: it keeps the state of the entry being read and
// builds the item when the entry ends. One reader serves one document.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PlatformKit/XMLParser.h"
#include "UpdatesEngine/AppcastItem.h"

namespace kiv {

class AppcastReader final : public platform::XMLParserDelegate {
public:
    void didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;
    // CDATA sections are not answered: their text is not read.

    const std::vector<AppcastItem>& items() const { return items_; }

    // "length": an optional sign and ASCII digits only, inside 64 bits.
    static std::optional<std::int64_t> readLength(std::string_view text);

private:
    std::optional<AppcastItem> builtItem() const;

    std::vector<AppcastItem> items_;
    bool inItem_ = false;
    bool isBeta_ = false;
    std::string text_;
    std::map<std::string, std::string> fields_;  // element texts by name, and the deltas marker
    std::optional<std::map<std::string, std::string>> enclosure_;
};

}  // namespace kiv
