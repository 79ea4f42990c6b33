// The short facts the person asked the assistant to remember, shared by both brains and the
// assistant screen. The list in memory is the truth; one JSON file follows it, rewritten whole
// after every change, so that the next start finds the same facts. No operation fails towards the
// caller: a file that cannot be written is logged and the change stays in memory.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/Locations.h"

namespace kiv {

struct AssistantMemory {
    std::string id;  // an upper-case UUID text, made when the fact is added
    std::string text;
    Date added;
    bool operator==(const AssistantMemory&) const = default;
};

// The file's form: {"id", "text", "added"} in that order, "added" in seconds since 2001-01-01.
nlohmann::ordered_json toJSON(const AssistantMemory& memory);
// Throws DecodingError; the id is read in either case.
AssistantMemory assistantMemoryFromJSON(const Json& j);

class MemoryStore {
public:
    static constexpr std::size_t limit = 50;
    static constexpr std::size_t maximumCharacters = 300;
    // Seconds from 1970-01-01 to 2001-01-01, the file's epoch.
    static constexpr double referenceDateOffset = 978307200;

    // Loads the facts from the file; a missing or unreadable file gives none.
    explicit MemoryStore(std::string file, Clock clock = systemClock());
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    // "assistant-memories.json" in the app's support folder.
    static std::string defaultFile(const Locations& locations);
    // Where a file that could not be read is kept before the first change replaces it.
    static std::string unreadableFile(const std::string& file);

    // None for a text that is blank; otherwise the fact as kept (trimmed, at most 300 characters),
    // the newest last, the oldest dropped beyond fifty.
    std::optional<AssistantMemory> add(std::string_view text);
    std::vector<AssistantMemory> all() const;
    // A blank text removes the fact; id and date never change.
    void update(std::string_view id, std::string_view text);
    void remove(std::string_view id);
    void removeAll();

    const std::string& file() const { return file_; }

private:
    // Called with the lock held, so the file always ends with the list of the last change.
    void save(const std::vector<AssistantMemory>& items);

    std::string file_;
    Clock clock_;
    mutable std::mutex lock_;
    std::vector<AssistantMemory> items_;
    bool setAsideBeforeSave_ = false;
};

}  // namespace kiv
