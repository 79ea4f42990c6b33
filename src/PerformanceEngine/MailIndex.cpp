// Compacting Mail's message index ("Envelope Index") with VACUUM. The messages are never
// touched, only the SQLite file that indexes them. Mail keeps the index in WAL mode, where VACUUM
// writes the new database into the "-wal" file and the main file shrinks only when the last
// connection closes and checkpoints it; so the size after is read once the connection is closed.
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Log.h"
#include "PerformanceEngine/PerformanceEngine.h"

namespace kiv {

namespace {

constexpr SpeedTask::Kind mail = SpeedTask::Kind::speedUpMail;

std::int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

SpeedTaskOutcome outcome(bool succeeded, std::string message) { return {mail, succeeded, std::move(message)}; }

// "V" and a whole number in base 10: the number, else none.
std::optional<std::int64_t> versionNumber(std::string_view name) {
    if (name.size() < 2 || name[0] != 'V') return std::nullopt;
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::string> PerformanceEngine::envelopeIndexPath(const std::string& home) {
    const std::string mailFolder = home + "/Library/Mail";
    DIR* listing = ::opendir(mailFolder.c_str());
    if (!listing) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::string>> versions;
    while (const dirent* entry = ::readdir(listing))
        if (auto n = versionNumber(entry->d_name)) versions.emplace_back(*n, entry->d_name);
    ::closedir(listing);

    // Newest first; equal numbers keep the listing's order.
    std::stable_sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [number, name] : versions) {
        std::string index = mailFolder + "/" + name + "/MailData/Envelope Index";
        struct stat st {};
        if (::stat(index.c_str(), &st) == 0) return index;
    }
    return std::nullopt;
}

SpeedTaskOutcome PerformanceEngine::compactMailIndex(const Locations& locations, bool mailIsOpen,
                                                     bool hasFullDiskAccess) {
    if (mailIsOpen) return outcome(false, "Quit Mail first, then run it again.");
    if (!hasFullDiskAccess) return outcome(false, "Needs Full Disk Access to reach Mail's files.");
    auto path = envelopeIndexPath(locations.home());
    if (!path) return outcome(true, "Mail has no messages on this Mac yet.");

    const std::int64_t before = sizeOf(*path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK || !db) {
        sqlite3_close(db);
        return outcome(false, "Mail's index could not be opened.");
    }
    sqlite3_busy_timeout(db, mailBusyMilliseconds);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, "VACUUM;", nullptr, nullptr, &error);
    const std::string errorText = error ? error : "";
    sqlite3_free(error);
    if (rc != SQLITE_OK) {
        Log::monitor.error("Mail VACUUM failed: {}", errorText);
        sqlite3_close(db);
        return outcome(false, "Mail's index is in use. Quit Mail and try again.");
    }
    sqlite3_close(db);

    const std::int64_t saved = before - sizeOf(*path);
    if (saved <= 0) return outcome(true, "Mail's index was already compact.");
    return outcome(true, "Mail's index is " + Bytes::string(saved) + " smaller.");
}

}  // namespace kiv
