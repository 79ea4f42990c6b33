/*
 * Builds the set by cutting the text at commas and setting bits for each word, so repeated words
 * change nothing.
 */
#include "ClutterEngine/ClutterParts.h"

namespace kiv {

std::optional<ClutterParts> ClutterParts::parse(std::string_view list) {
    ClutterParts parts;
    while (true) {
        size_t comma = list.find(',');
        std::string_view word = list.substr(0, comma);
        if (word == "large")
            parts.rawValue |= large;
        else if (word == "duplicates")
            parts.rawValue |= duplicates;
        else if (word == "downloads")
            parts.rawValue |= downloads;
        else if (word == "all")
            parts.rawValue |= all;
        else
            return std::nullopt;
        // The end is tested after the word, so "large," leaves an empty last word and is refused.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return parts;
}

}  // namespace kiv
