/*
 * Keeps a short list of facts in memory and writes it whole to a JSON file when it changes.
 * Construction loads the file or starts empty, noting whether something unreadable lies at the
 * path. The changing methods take the lock, alter the list and call save() under that same lock,
 * so the file follows the changes in their order. The first save after an unreadable load renames
 * the old file before it writes the new one.
 */
#include "AssistantKit/MemoryStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "CleanerCore/FileBytes.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/UUIDText.h"
#include "CleanerCore/Unicode.h"
#include "PlatformKit/IcuText.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

// Valid UTF-8, trimmed, cut to the characters a fact may hold; empty for a blank text.
std::string factText(std::string_view text) {
    // Trimming comes before the cut, so spaces in front of a fact use up none of its 300
    // characters.
    const std::string valid = Unicode::displayText(text);
    return platform::icuText::firstCharacters(Unicode::trimmedWhitespace(valid), MemoryStore::maximumCharacters);
}

// Brings an id to one spelling, so that ids from callers and from the file can be compared as
// plain strings. A text that is no UUID gives none.
std::optional<std::string> canonicalID(std::string_view id) {
    const auto bytes = parseUUIDText(id);
    if (!bytes) return std::nullopt;
    return uuidText(*bytes);
}

// "/a/b.json" gives "/a" and "/b.json" gives "/" rather than an empty text. A bare "b.json" gives
// an empty text, which save() takes as no folder to create.
std::string folderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

nlohmann::ordered_json toJSON(const AssistantMemory& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = m.id;
    j["text"] = m.text;
    // A fact added 60 seconds into 2001 has the Unix time 978307260 and is written as 60; the
    // reader adds the same offset back.
    j["added"] = secondsSince1970(m.added) - MemoryStore::referenceDateOffset;
    return j;
}

AssistantMemory assistantMemoryFromJSON(const Json& j) {
    json::object(j, "an assistant memory");
    AssistantMemory m;
    m.id = json::requiredAs(j, "id", [](const Json& v) {
        const auto id = canonicalID(json::string(v));
        if (!id) json::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
        return *id;
    });
    m.text = json::requiredAs(j, "text", json::string);
    m.added = json::requiredAs(
        j, "added", [](const Json& v) { return dateFromSeconds(json::number(v) + MemoryStore::referenceDateOffset); });
    return m;
}

MemoryStore::MemoryStore(std::string file, Clock clock) : file_(std::move(file)), clock_(std::move(clock)) {
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // present. A directory does not count and is not set aside.
    const bool present = ::lstat(file_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    try {
        const auto bytes = readWholeFile(file_);
        if (!bytes) {
            setAsideBeforeSave_ = present;
            return;
        }
        const Json list = Json::parse(*bytes);
        json::array(list, "a list of assistant memories");
        // Filled apart from items_, so an error halfway through leaves the store empty instead of
        // holding part of the list.
        std::vector<AssistantMemory> items;
        for (const auto& element : list) items.push_back(assistantMemoryFromJSON(element));
        items_ = std::move(items);
    } catch (const std::exception&) {
        // Started empty; the facts in the file are kept aside before the first change replaces it.
        setAsideBeforeSave_ = present;
    }
}

std::string MemoryStore::defaultFile(const Locations& locations) {
    return locations.ownSupportFolder() + "/assistant-memories.json";
}

// "x.json" becomes "x.unreadable.json"; a name without that ending just has the suffix added.
std::string MemoryStore::unreadableFile(const std::string& file) {
    std::string stem = file;
    if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
    return stem + ".unreadable.json";
}

std::optional<AssistantMemory> MemoryStore::add(std::string_view text) {
    std::string kept = factText(text);
    if (kept.empty()) return std::nullopt;
    AssistantMemory fact{randomUUIDText(), std::move(kept), clock_()};
    std::lock_guard hold(lock_);
    const std::size_t before = items_.size();
    items_.push_back(fact);
    // `before` is the count ahead of the push. With 50 facts, 50 - 49 = 1 is dropped; with 60
    // loaded from the file, 11 are dropped, which again leaves 50 including the new one.
    if (before >= limit) items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(before - (limit - 1)));
    save(items_);
    return fact;
}

std::vector<AssistantMemory> MemoryStore::all() const {
    std::lock_guard hold(lock_);
    return items_;
}

void MemoryStore::update(std::string_view id, std::string_view text) {
    const std::string kept = factText(text);
    const auto wanted = canonicalID(id);
    std::lock_guard hold(lock_);
    // An id that is no UUID ends the loop at once, so no fact changes.
    for (auto it = items_.begin(); wanted && it != items_.end(); ++it) {
        if (it->id != *wanted) continue;
        if (kept.empty())
            items_.erase(it);
        else
            it->text = kept;
        // Leaving here is required after the erase, which has made the iterator invalid.
        break;
    }
    save(items_);
}

void MemoryStore::remove(std::string_view id) {
    const auto wanted = canonicalID(id);
    std::lock_guard hold(lock_);
    if (wanted) std::erase_if(items_, [&](const AssistantMemory& m) { return m.id == *wanted; });
    save(items_);
}

void MemoryStore::removeAll() {
    std::lock_guard hold(lock_);
    items_.clear();
    save(items_);
}

// The mutex is not recursive, so nothing called from here may lock it again.
void MemoryStore::save(const std::vector<AssistantMemory>& items) {
    try {
        const std::string folder = folderOf(file_);
        std::error_code error;
        // create_directories also returns false when the folder already exists, so only a set
        // error code counts as a failure.
        if (!folder.empty() && !std::filesystem::create_directories(folder, error) && error)
            throw std::system_error(error, "Cannot create the folder " + folder);
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& m : items) list.push_back(toJSON(m));
        // The replace mode writes U+FFFD for invalid UTF-8, where the default would throw and
        // leave the whole list unsaved.
        const std::string bytes = list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // Stands after the list is turned into text and before the write that replaces the file.
        // If the rename fails, the throw skips that write and leaves the flag set, so the next
        // change tries again. ENOENT means there is no old file left to keep.
        if (setAsideBeforeSave_) {
            const std::string aside = unreadableFile(file_);
            if (::rename(file_.c_str(), aside.c_str()) == 0)
                Log::app.error("Assistant memories could not be read; the old file is kept as {}", aside);
            else if (errno != ENOENT)
                throw std::system_error(errno, std::generic_category(), "Cannot keep the unreadable file as " + aside);
            setAsideBeforeSave_ = false;
        }
        platform::writeFileAtomically(file_, bytes);
    } catch (const std::exception& e) {
        Log::app.error("Assistant memories not saved: {}", e.what());
    }
}

}  // namespace kiv
