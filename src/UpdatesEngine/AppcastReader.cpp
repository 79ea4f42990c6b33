/*
 * Turns the parser's start, text and end events into finished AppcastItem values. An opening item
 * clears the gathered state, its child elements fill fields_ and enclosure_, and the closing tag
 * has builtItem assemble the result, which is kept unless a channel was seen. All elements share
 * text_, which is cleared at every start tag, so an end handler sees the text gathered since the
 * latest start tag.
 */
#include "UpdatesEngine/AppcastReader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

namespace kiv {

namespace {

constexpr const char* deltasMarker = "inDeltas";

// White space and line breaks of every kind (the Unicode White_Space set) off both ends.
std::string trimmed(std::string_view s) {
    const auto* p = s.data();
    const auto n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t i = begin;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // A negative c marks malformed UTF-8: trimming stops there and the bytes are kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = i;
    }
    int32_t end = n;
    // For text that is all white space, begin has already reached n, so this loop does not run and
    // the result is empty.
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(p, begin, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = i;
    }
    return std::string(s.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

// The pointer leads into the map, so it must not outlive the map or the entry.
const std::string* find(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Presence decides, not content: an empty string in a still wins over b.
std::optional<std::string> first(const std::string* a, const std::string* b) {
    if (a) return *a;
    if (b) return *b;
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> AppcastReader::readLength(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A sign with nothing after it is refused here as well.
    if (text.empty()) return std::nullopt;
    // Gathered as a negative number, whose range reaches one further than the positive one.
    std::int64_t value = 0;
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before the multiplication, which could overflow. With value at
        // -922337203685477580, a digit of 8 passes and gives exactly the lowest number, while 9
        // moves the limit to -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest number has no positive counterpart, so 9223372036854775808 is refused here but
    // accepted with a minus sign.
    if (value == lowest) return std::nullopt;
    return -value;
}

void AppcastReader::didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) {
    text_.clear();
    if (name == "item") {
        // An entry that opens inside another one discards what the open one gathered.
        inItem_ = true;
        isBeta_ = false;
        fields_.clear();
        enclosure_.reset();
    } else if (name == "enclosure") {
        // The first enclosure outside the deltas is the full download.
        if (inItem_ && !fields_.contains(deltasMarker) && !enclosure_) enclosure_ = attributes;
    } else if (name == "sparkle:deltas") {
        // The marker shares the map with the element texts, but didEndElement stores none under
        // this name, so the two cannot collide.
        fields_.emplace(deltasMarker, "1");
    }
}

// Appended rather than assigned, so a text delivered in several pieces comes out whole.
void AppcastReader::foundCharacters(std::string_view text) { text_.append(text); }

void AppcastReader::didEndElement(const std::string& name) {
    // Elements outside an entry, such as the title of the feed itself, are ignored.
    if (!inItem_) return;
    if (name == "title" || name == "sparkle:version" || name == "sparkle:shortVersionString" ||
        name == "sparkle:minimumSystemVersion") {
        fields_[name] = trimmed(text_);
    } else if (name == "sparkle:channel") {
        // Any channel, named or not, is not the release channel.
        isBeta_ = true;
    } else if (name == "sparkle:deltas") {
        fields_.erase(deltasMarker);
    } else if (name == "item") {
        inItem_ = false;
        if (!isBeta_)
            if (auto item = builtItem()) items_.push_back(std::move(*item));
    }
}

std::optional<AppcastItem> AppcastReader::builtItem() const {
    // An item needs an enclosure, a url in it that parses, and a version; without one of these the
    // entry is dropped, while the other fields may be missing.
    if (!enclosure_ || enclosure_->empty()) return std::nullopt;
    const auto& attributes = *enclosure_;
    const std::string* urlText = find(attributes, "url");
    if (!urlText) return std::nullopt;
    auto url = platform::URL::fromString(*urlText);
    if (!url) return std::nullopt;
    auto version = first(find(attributes, "sparkle:version"), find(fields_, "sparkle:version"));
    if (!version) return std::nullopt;

    // A length that cannot be read leaves the field empty and does not cost the item.
    const std::string* length = find(attributes, "length");
    // The element names the minimum system before the attribute does; for the versions the
    // attribute wins.
    return AppcastItem{
        .title = first(find(fields_, "title"), nullptr),
        .version = std::move(*version),
        .shortVersion =
            first(find(attributes, "sparkle:shortVersionString"), find(fields_, "sparkle:shortVersionString")),
        .url = std::move(*url),
        .edSignature = first(find(attributes, "sparkle:edSignature"), nullptr),
        .length = length ? readLength(*length) : std::nullopt,
        .minimumSystemVersion =
            first(find(fields_, "sparkle:minimumSystemVersion"), find(attributes, "sparkle:minimumSystemVersion")),
    };
}

}  // namespace kiv
