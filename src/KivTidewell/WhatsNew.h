// The built-in release notes, by version text. Launch offers the What's New sheet only for a
// version listed here; the sheet lists that version's notes in order.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kiv {

struct WhatsNew {
    struct Note {
        std::string symbol;
        std::string title;
        std::string text;
        bool operator==(const Note&) const = default;
    };
    static const std::map<std::string, std::vector<Note>>& notes();
    // Empty for a version without notes.
    static const std::vector<Note>& notes(const std::string& version);
};

}  // namespace kiv
