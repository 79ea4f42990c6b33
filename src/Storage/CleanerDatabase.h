// The app's one database, cleaner.sqlite in its support folder: the history of cleanups, the
// ignore list and the duplicate finder's digest cache. This object is the file's only owner in the
// app; everyone else reaches it through the core's store interfaces. The MCP server opens the same
// file from its own process to read, and SQLite's file locks arbitrate between the two.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/FileHash.h"
#include "CleanerCore/History.h"
#include "CleanerCore/Locations.h"
#include "Storage/SQLite.h"

namespace kiv {

class CleanerDatabase : public HistoryStoring, public IgnoreListStoring, public HashCaching {
public:
    static constexpr std::int64_t maxHistoryRows = 2000;
    static constexpr size_t maxDetailsPerRecord = 5000;
    static constexpr double hashLifetimeSeconds = 7'776'000;  // 90 days since the last store
    // How long a statement waits for the other process's lock before it fails with SQLITE_BUSY:
    // long enough for the MCP server to finish a read, short enough that a stuck peer is reported.
    static constexpr int busyTimeoutMilliseconds = 5000;

    // The file in the app's support folder.
    static std::string defaultPath(const Locations& locations);

    // Opens or creates the file, creating its parent folders, and applies the migrations.
    // `clock` dates the digest cache's stores.
    explicit CleanerDatabase(const std::string& path, Clock clock = systemClock());
    // Opens the file only if it is already there, as a reader that must create nothing does: a
    // missing file or folder is an error here, never made. An older file is still migrated.
    static std::unique_ptr<CleanerDatabase> openExisting(const std::string& path, Clock clock = systemClock());
    // A private in-memory database; nothing outlives the object.
    explicit CleanerDatabase(Clock clock = systemClock());
    // Opens or creates the file as the constructor does, but on a thread of its own, so that its
    // creation's syncs keep off the caller's thread. Every operation waits for the opening to
    // end, and so does the destructor. When the file cannot be opened, `fellBack` hears why and
    // the object keeps a private in-memory database instead; should even that fail, every
    // operation throws that failure.
    static std::shared_ptr<CleanerDatabase> openInBackground(const std::string& path,
                                                             std::function<void(const std::exception&)> fellBack,
                                                             Clock clock = systemClock());
    ~CleanerDatabase() override;
    CleanerDatabase(const CleanerDatabase&) = delete;
    CleanerDatabase& operator=(const CleanerDatabase&) = delete;

    // Returns once a background opening has ended, however it ended: from then on the object
    // creates or changes nothing in the file's folder but through its operations.
    void waitUntilOpen();

    // Every operation holds the object's lock from start to end, so operations from any thread
    // run one at a time on the one connection; each throws sqlite::Error of the failing statement.
    void append(const HistoryRecord& record) override;
    std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t limit) override;
    void clear() override;
    std::int64_t totalFreedBytes();

    std::vector<IgnoreRule> ignoreRules() override;
    void addIgnoreRule(const IgnoreRule& rule) override;
    void removeIgnoreRule(std::int64_t id) override;

    HashMap cachedHashes(const std::vector<FileHashKey>& keys) override;
    CachedDigests cachedDigests(const std::vector<FileHashKey>& keys) override;
    // Reads every stored digest now; the next cachedDigests matches its keys against these rows
    // unless a store came in between.
    void readAhead() override;
    void storeHashes(const HashMap& entries) override;

private:
    struct Statements;

    struct ExistingOnly {};
    CleanerDatabase(ExistingOnly, const std::string& path, Clock clock);
    struct Deferred {};
    CleanerDatabase(Deferred, Clock clock);
    void open(const std::string& path, sqlite::Connection::Open mode = sqlite::Connection::Open::creatingIfMissing);
    void openFile(const std::string& path);
    // Under lock_: waits for a background opening, then rethrows its failure if it had one.
    void awaitOpen();

    Clock clock_;
    std::mutex lock_;
    std::unique_ptr<sqlite::Connection> connection_;
    std::string file_;  // the database file; empty for one in memory
    std::unique_ptr<Statements> statements_;
    struct HashRows {
        std::vector<FileHashKey> keys;
        CachedDigests digests;
        // Row numbers by device and inode, open addressing; made with the rows, off the scan's path.
        std::vector<std::uint32_t> fileTable;
        static constexpr std::uint32_t none = 0xFFFFFFFFu;
        void index();
        std::uint32_t find(std::int64_t device, std::int64_t inode) const;
        void prefetchSlot(std::int64_t device, std::int64_t inode) const;
        void prefetchRow(std::int64_t device, std::int64_t inode) const;
    };
    std::optional<HashRows> readAhead_;  // under lock_
    // The background opening: it alone writes connection_, statements_ and openError_ until it
    // is joined, under lock_, by the first operation (or by the destructor).
    std::thread opener_;
    std::exception_ptr openError_;
};

// The details column: compact JSON, an array of {"path", "bytes", "outcome"} objects.
std::string encodeHistoryDetails(const std::vector<HistoryDetail>& details);
// Nothing when the bytes are not such an array.
std::optional<std::vector<HistoryDetail>> decodeHistoryDetails(std::string_view bytes);

}  // namespace kiv
