#include "Storage/CleanerDatabase.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <system_error>
#include <unordered_map>
#include <tuple>
#include <utility>

#include "CleanerCore/BlockingIO.h"

namespace kiv {

namespace {

// Which migrations a file has had, so that each runs once per file.
constexpr const char* bookkeeping = "CREATE TABLE IF NOT EXISTS schemaMigration (identifier TEXT NOT NULL PRIMARY KEY)";

// Readers of older files and the MCP server rely on these names, types and constraints as they
// stand: never edit this script, add a migration after it.
constexpr const char* migrationV1 = R"sql(
CREATE TABLE history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date DOUBLE NOT NULL,
    area TEXT NOT NULL,
    title TEXT NOT NULL,
    itemCount INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    failedCount INTEGER NOT NULL,
    details BLOB NOT NULL
);
CREATE INDEX history_date ON history(date);
CREATE TABLE ignoreRule (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    value TEXT NOT NULL,
    title TEXT NOT NULL,
    added DOUBLE NOT NULL,
    UNIQUE(kind, value)
);
CREATE TABLE fileHash (
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    partial TEXT,
    full TEXT,
    seen DOUBLE NOT NULL,
    PRIMARY KEY (device, inode)
);
)sql";

bool hasMigration(sqlite::Connection& c, const char* identifier) {
    sqlite::Statement table(c, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schemaMigration'");
    if (!table.step()) return false;
    sqlite::Statement applied(c, "SELECT 1 FROM schemaMigration WHERE identifier = ?");
    applied.bind(1, std::string_view(identifier));
    return applied.step();
}

void migrate(sqlite::Connection& c) {
    // A file that is already current is only read, so that opening it never waits for a write lock.
    if (hasMigration(c, "v1")) return;
    sqlite::Transaction tx(c, sqlite::Transaction::Kind::write);
    if (hasMigration(c, "v1")) return;  // another process migrated it meanwhile
    c.execute(bookkeeping);
    c.execute(migrationV1);
    c.execute("INSERT INTO schemaMigration (identifier) VALUES ('v1')");
    tx.commit();
}

// A read-ahead reads every page of the table once: the default cache of 2 MB per connection
// would only fill with pages never asked for again, memory the scan then pays for at exit.
constexpr const char* onePassCacheSQL = "PRAGMA cache_size = -64";

constexpr const char* hashesInRangeSQL =
    "SELECT partial, full, size, modified, device, inode FROM fileHash WHERE rowid > ? AND rowid <= ?";

}  // namespace

struct CleanerDatabase::Statements {
    explicit Statements(sqlite::Connection& c)
        : insertHistory(c, "INSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
          trimHistory(c, "DELETE FROM history WHERE id NOT IN (SELECT id FROM history ORDER BY date DESC LIMIT 2000)"),
          allRecords(c, "SELECT id, date, area, title, itemCount, bytes, failedCount, details FROM history "
                        "ORDER BY date DESC LIMIT ?"),
          areaRecords(c, "SELECT id, date, area, title, itemCount, bytes, failedCount, details FROM history "
                         "WHERE area = ? ORDER BY date DESC LIMIT ?"),
          clearHistory(c, "DELETE FROM history"),
          totalFreed(c, "SELECT COALESCE(SUM(bytes), 0) FROM history"),
          allIgnoreRules(c, "SELECT id, kind, value, title, added FROM ignoreRule ORDER BY added DESC"),
          insertIgnoreRule(c, "INSERT OR IGNORE INTO ignoreRule (kind, value, title, added) VALUES (?, ?, ?, ?)"),
          deleteIgnoreRule(c, "DELETE FROM ignoreRule WHERE id = ?"),
          findHash(c, "SELECT partial, full, size, modified FROM fileHash WHERE device = ? AND inode = ?"),
          allHashes(c, "SELECT partial, full, size, modified, device, inode FROM fileHash"),
          hashesInRange(c, hashesInRangeSQL),
          hashRowsAtMost(c, "SELECT COALESCE(MAX(rowid), 0) FROM fileHash"),
          storeHash(c, "INSERT OR REPLACE INTO fileHash (device, inode, size, modified, partial, full, seen) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
          purgeHashes(c, "DELETE FROM fileHash WHERE seen < ?") {}

    sqlite::Statement insertHistory, trimHistory, allRecords, areaRecords, clearHistory, totalFreed;
    sqlite::Statement allIgnoreRules, insertIgnoreRule, deleteIgnoreRule;
    sqlite::Statement findHash, allHashes, hashesInRange, hashRowsAtMost, storeHash, purgeHashes;
};

std::string CleanerDatabase::defaultPath(const Locations& locations) {
    return locations.ownSupportFolder() + "/cleaner.sqlite";
}

CleanerDatabase::CleanerDatabase(const std::string& path, Clock clock) : clock_(std::move(clock)) { openFile(path); }

void CleanerDatabase::openFile(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) throw std::system_error(ec, "Cannot create the folder " + parent.string());
    }
    open(path);
}

CleanerDatabase::CleanerDatabase(Deferred, Clock clock) : clock_(std::move(clock)) {}

std::shared_ptr<CleanerDatabase> CleanerDatabase::openInBackground(const std::string& path,
                                                                   std::function<void(const std::exception&)> fellBack,
                                                                   Clock clock) {
    std::shared_ptr<CleanerDatabase> database(new CleanerDatabase(Deferred{}, std::move(clock)));
    // The thread only touches the object's connection until it is joined, and the object joins
    // it before any operation and before it ends.
    CleanerDatabase* self = database.get();
    self->opener_ = std::thread([self, path, fellBack = std::move(fellBack)] {
        try {
            self->openFile(path);
            return;
        } catch (const std::exception& e) {
            self->statements_.reset();
            self->connection_.reset();
            if (fellBack) fellBack(e);
        }
        try {
            self->open(":memory:");
        } catch (...) {
            self->openError_ = std::current_exception();
        }
    });
    return database;
}

void CleanerDatabase::awaitOpen() {
    if (opener_.joinable()) opener_.join();
    if (openError_) std::rethrow_exception(openError_);
}

void CleanerDatabase::waitUntilOpen() {
    std::lock_guard guard(lock_);
    try {
        awaitOpen();
    } catch (const std::exception&) {
        // A failed opening is told to `fellBack` and to every operation; here it has simply ended.
    }
}

CleanerDatabase::CleanerDatabase(ExistingOnly, const std::string& path, Clock clock) : clock_(std::move(clock)) {
    open(path, sqlite::Connection::Open::existingOnly);
}

std::unique_ptr<CleanerDatabase> CleanerDatabase::openExisting(const std::string& path, Clock clock) {
    return std::unique_ptr<CleanerDatabase>(new CleanerDatabase(ExistingOnly{}, path, std::move(clock)));
}

CleanerDatabase::CleanerDatabase(Clock clock) : clock_(std::move(clock)) { open(":memory:"); }

CleanerDatabase::~CleanerDatabase() {
    if (opener_.joinable()) opener_.join();
    statements_.reset();  // statements go before the connection they belong to
}

void CleanerDatabase::open(const std::string& path, sqlite::Connection::Open mode) {
    connection_ = std::make_unique<sqlite::Connection>(path, mode);
    file_ = path == ":memory:" ? std::string() : path;
    // Without it a write that meets the MCP server's read lock would fail at once, and the
    // cleanup's history row would be lost with the dropped background work.
    connection_->setBusyTimeout(busyTimeoutMilliseconds);
    migrate(*connection_);
    statements_ = std::make_unique<Statements>(*connection_);
}

void CleanerDatabase::append(const HistoryRecord& record) {
    // Only the first details are kept, so that every reader of the history reads a bounded amount;
    // itemCount stays what the cleanup reported.
    std::string details;
    if (record.details.size() > maxDetailsPerRecord) {
        std::vector<HistoryDetail> first(record.details.begin(), record.details.begin() + maxDetailsPerRecord);
        details = encodeHistoryDetails(first);
    } else {
        details = encodeHistoryDetails(record.details);
    }

    std::lock_guard guard(lock_);
    awaitOpen();
    sqlite::Transaction tx(*connection_, sqlite::Transaction::Kind::write);
    auto& insert = statements_->insertHistory;
    {
        sqlite::Use use(insert);
        insert.bind(1, secondsSince1970(record.date));
        insert.bind(2, area::rawValue(record.area));
        insert.bind(3, std::string_view(record.title));
        insert.bind(4, record.itemCount);
        insert.bind(5, record.bytes);
        insert.bind(6, record.failedCount);
        insert.bindBlob(7, details);
        insert.step();
        insert.clearBindings();
    }
    statements_->trimHistory.run();
    tx.commit();
}

std::vector<HistoryRecord> CleanerDatabase::records(std::optional<Area> area, std::int64_t limit) {
    std::lock_guard guard(lock_);
    awaitOpen();
    auto& select = area ? statements_->areaRecords : statements_->allRecords;
    sqlite::Use use(select);
    if (area) {
        select.bind(1, area::rawValue(*area));
        select.bind(2, limit);
    } else {
        select.bind(1, limit);
    }
    std::vector<HistoryRecord> out;
    // The limit applies to the rows read, so rows of unknown areas make the list shorter.
    while (select.step()) {
        auto rowArea = area::fromRawValue(select.text(2));
        if (!rowArea) continue;
        HistoryRecord r;
        if (!select.isNull(0)) r.id = select.int64(0);
        r.date = dateFromSeconds(select.real(1));
        r.area = *rowArea;
        r.title = select.text(3);
        r.itemCount = select.int64(4);
        r.bytes = select.int64(5);
        r.failedCount = select.int64(6);
        r.details = decodeHistoryDetails(select.blob(7)).value_or(std::vector<HistoryDetail>{});
        out.push_back(std::move(r));
    }
    return out;
}

void CleanerDatabase::clear() {
    std::lock_guard guard(lock_);
    awaitOpen();
    statements_->clearHistory.run();
}

std::int64_t CleanerDatabase::totalFreedBytes() {
    std::lock_guard guard(lock_);
    awaitOpen();
    auto& total = statements_->totalFreed;
    sqlite::Use use(total);
    return total.step() ? total.int64(0) : 0;
}

std::vector<IgnoreRule> CleanerDatabase::ignoreRules() {
    std::lock_guard guard(lock_);
    awaitOpen();
    auto& select = statements_->allIgnoreRules;
    sqlite::Use use(select);
    std::vector<IgnoreRule> out;
    while (select.step()) {
        auto kind = ignoreKindFromRawValue(select.text(1));
        if (!kind) continue;
        IgnoreRule r;
        if (!select.isNull(0)) r.id = select.int64(0);
        r.kind = *kind;
        r.value = select.text(2);
        r.title = select.text(3);
        r.added = dateFromSeconds(select.real(4));
        out.push_back(std::move(r));
    }
    return out;
}

void CleanerDatabase::addIgnoreRule(const IgnoreRule& rule) {
    std::lock_guard guard(lock_);
    awaitOpen();
    auto& insert = statements_->insertIgnoreRule;
    sqlite::Use use(insert);
    insert.bind(1, rawValue(rule.kind));
    insert.bind(2, std::string_view(rule.value));
    insert.bind(3, std::string_view(rule.title));
    insert.bind(4, secondsSince1970(rule.added));
    insert.step();
}

void CleanerDatabase::removeIgnoreRule(std::int64_t id) {
    std::lock_guard guard(lock_);
    awaitOpen();
    auto& remove = statements_->deleteIgnoreRule;
    remove.bind(1, id);
    remove.run();
}

HashMap CleanerDatabase::cachedHashes(const std::vector<FileHashKey>& keys) {
    return hashMapOf(keys, cachedDigests(keys));
}

namespace {

// Matches rows against keys by device and inode, then size and date: a row for the same file with
// another size or date is stale, as the file has changed. Keys of one file with other sizes or
// dates may be asked for together; each is tried. `forEachRow(take)` calls take(key, n) once per
// row, n counting the rows that take said it wanted; the answer picks, for each key, the number
// of the row it matched. An open-addressed table of key positions, chained per file: no
// allocation per key and about one probe per row.
std::size_t fileSlot(std::int64_t device, std::int64_t inode, std::size_t capacity) {
    const std::uint64_t h = static_cast<std::uint64_t>(inode) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint64_t>(device) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29)) & (capacity - 1);
}

template <class ForEachRow>
std::vector<std::uint32_t> matched(const std::vector<FileHashKey>& keys, ForEachRow&& forEachRow) {
    std::vector<std::uint32_t> picks(keys.size(), CachedDigests::unpicked);
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2) capacity <<= 1;
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slots(capacity, none), next(keys.size(), none);
    auto slotOf = [&](std::int64_t device, std::int64_t inode) {
        std::size_t at = fileSlot(device, inode, capacity);
        while (slots[at] != none && (keys[slots[at]].device != device || keys[slots[at]].inode != inode))
            at = (at + 1) & (capacity - 1);
        return at;
    };
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const std::size_t at = slotOf(keys[i].device, keys[i].inode);
        next[i] = slots[at];
        slots[at] = i;
    }
    forEachRow([&](const FileHashKey& row, std::uint32_t n) {
        bool wanted = false;
        for (std::uint32_t i = slots[slotOf(row.device, row.inode)]; i != none; i = next[i])
            if (keys[i].size == row.size && keys[i].modified == row.modified) {
                picks[i] = n;
                wanted = true;
            }
        return wanted;
    });
    return picks;
}

}  // namespace

void CleanerDatabase::HashRows::index() {
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2) capacity <<= 1;
    fileTable.assign(capacity, none);
    for (std::uint32_t r = 0; r < keys.size(); ++r) {
        std::size_t at = fileSlot(keys[r].device, keys[r].inode, capacity);
        while (fileTable[at] != none) at = (at + 1) & (capacity - 1);
        fileTable[at] = r;
    }
}

void CleanerDatabase::HashRows::prefetchSlot(std::int64_t device, std::int64_t inode) const {
    if (!fileTable.empty()) __builtin_prefetch(&fileTable[fileSlot(device, inode, fileTable.size())]);
}

void CleanerDatabase::HashRows::prefetchRow(std::int64_t device, std::int64_t inode) const {
    if (fileTable.empty()) return;
    const std::uint32_t r = fileTable[fileSlot(device, inode, fileTable.size())];
    if (r != none) __builtin_prefetch(&keys[r]);
}

std::uint32_t CleanerDatabase::HashRows::find(std::int64_t device, std::int64_t inode) const {
    if (fileTable.empty()) return none;
    for (std::size_t at = fileSlot(device, inode, fileTable.size());; at = (at + 1) & (fileTable.size() - 1)) {
        const std::uint32_t r = fileTable[at];
        if (r == none || (keys[r].device == device && keys[r].inode == inode)) return r;
    }
}

namespace {

// The rows of one stretch of row ids.
struct RowsPart {
    std::vector<FileHashKey> keys;
    CachedDigests digests;
    bool read = false;
};

// The connection's own cache made small for as long as this lives.
class OnePassCache {
public:
    explicit OnePassCache(sqlite::Connection& connection) : connection_(connection) {
        sqlite::Statement size(connection, "PRAGMA cache_size");
        if (size.step()) kept_ = size.int64(0);
        connection.execute(onePassCacheSQL);
    }
    ~OnePassCache() {
        try {
            connection_.execute(("PRAGMA cache_size = " + std::to_string(kept_)).c_str());
        } catch (const std::exception&) {
            // Left small: later reads only cost a few more page reads.
        }
    }
    OnePassCache(const OnePassCache&) = delete;
    OnePassCache& operator=(const OnePassCache&) = delete;

private:
    sqlite::Connection& connection_;
    std::int64_t kept_ = -2000;
};

void readRows(sqlite::Statement& inRange, std::int64_t after, std::int64_t upTo, RowsPart& out) {
    const auto most = static_cast<std::size_t>(std::max<std::int64_t>(upTo - after, 0));
    out.keys.reserve(most);
    out.digests.reserve(most, most * 2 * 64);
    sqlite::Use use(inRange);
    inRange.bind(1, after);
    inRange.bind(2, upTo);
    while (inRange.step()) {
        out.keys.push_back(FileHashKey{inRange.int64(4), inRange.int64(5), inRange.int64(2), inRange.int64(3)});
        out.digests.push(inRange.optionalTextView(0), inRange.optionalTextView(1));
    }
    out.read = true;
}

}  // namespace

void CleanerDatabase::readAhead() {
    std::lock_guard guard(lock_);
    awaitOpen();
    sqlite::Transaction tx(*connection_, sqlite::Transaction::Kind::read);
    std::int64_t most = 0;
    {
        auto& count = statements_->hashRowsAtMost;
        sqlite::Use use(count);
        if (count.step()) most = std::max<std::int64_t>(count.int64(0), 0);
    }
    // A large table goes in a few stretches of row ids at once, each but the first on a connection
    // of its own: one thread stepping through every row takes longer than the walk it runs beside.
    // Rows stored after this transaction began lie past `most` and are left out; a row replaced
    // meanwhile may be met twice or not at all, which only costs its digest being made again.
    constexpr std::int64_t rowsPerPart = 8192;
    const int parts = file_.empty() ? 1 : static_cast<int>(std::clamp<std::int64_t>(most / rowsPerPart, 1, 2));
    std::vector<RowsPart> got(static_cast<std::size_t>(parts));
    auto after = [&](int p) { return most * p / parts; };
    std::vector<std::future<void>> others;
    for (int p = 1; p < parts; ++p) {
        try {
            others.push_back(BlockingIO::async([this, p, &after, &got] {
                try {
                    sqlite::Connection connection(file_, sqlite::Connection::Open::existingOnly);
                    connection.setBusyTimeout(busyTimeoutMilliseconds);
                    connection.execute(onePassCacheSQL);
                    sqlite::Statement inRange(connection, hashesInRangeSQL);
                    sqlite::Transaction partTx(connection, sqlite::Transaction::Kind::read);
                    readRows(inRange, after(p), after(p + 1), got[static_cast<std::size_t>(p)]);
                    partTx.commit();
                } catch (const std::exception&) {
                    got[static_cast<std::size_t>(p)] = RowsPart();  // read below, on this connection
                }
            }));
        } catch (const std::system_error&) {
            break;  // no thread to spare: the rest are read below
        }
    }
    const OnePassCache onePass(*connection_);
    std::exception_ptr failed;
    try {
        readRows(statements_->hashesInRange, 0, after(1), got[0]);
    } catch (...) {
        failed = std::current_exception();
    }
    for (auto& f : others) f.wait();
    if (failed) std::rethrow_exception(failed);
    for (int p = 1; p < parts; ++p)
        if (!got[static_cast<std::size_t>(p)].read)
            readRows(statements_->hashesInRange, after(p), after(p + 1), got[static_cast<std::size_t>(p)]);
    tx.commit();
    HashRows rows;
    if (parts == 1) {
        rows.keys = std::move(got[0].keys);
        rows.digests = std::move(got[0].digests);
    } else {
        // Joined on as many threads as there were parts, as the rows' room is fresh from the system.
        std::vector<std::size_t> firstKey;
        std::vector<CachedDigests> digests;
        std::size_t keys = 0;
        for (RowsPart& part : got) {
            firstKey.push_back(keys);
            keys += part.keys.size();
            digests.push_back(std::move(part.digests));
        }
        BlockingIO::resizeTouched(rows.keys, keys, parts);
        BlockingIO::forEach(got.size(), parts, [&](std::size_t p) {
            std::copy(got[p].keys.begin(), got[p].keys.end(), rows.keys.begin() + static_cast<std::ptrdiff_t>(firstKey[p]));
        });
        rows.digests = CachedDigests::joined(std::move(digests), parts);
    }
    rows.index();
    readAhead_ = std::move(rows);
}

CachedDigests CleanerDatabase::cachedDigests(const std::vector<FileHashKey>& keys) {
    std::lock_guard guard(lock_);
    awaitOpen();
    if (readAhead_) {
        HashRows rows = std::move(*std::exchange(readAhead_, std::nullopt));
        // A row per file, so one probe per key; a row of another size or date is stale.
        // The table and rows are far larger than the caches: the slots of keys a little ahead
        // are asked for early, and the rows they name a little later.
        // Each key on its own, so a few threads share the keys, a run each.
        std::vector<std::uint32_t> picks(keys.size(), CachedDigests::unpicked);
        constexpr std::size_t slotsAhead = 16, rowsAhead = 8;
        BlockingIO::forEachRun(keys.size(), 8, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                if (i + slotsAhead < to) rows.prefetchSlot(keys[i + slotsAhead].device, keys[i + slotsAhead].inode);
                if (i + rowsAhead < to) rows.prefetchRow(keys[i + rowsAhead].device, keys[i + rowsAhead].inode);
                const std::uint32_t r = rows.find(keys[i].device, keys[i].inode);
                if (r != HashRows::none && rows.keys[r].size == keys[i].size &&
                    rows.keys[r].modified == keys[i].modified)
                    picks[i] = r;
            }
        });
        CachedDigests answer = CachedDigests::picked(std::move(rows.digests), std::move(picks));
        BlockingIO::dropLater(std::move(rows));  // the keys and their table, megabytes of them
        return answer;
    }
    if (keys.empty()) return CachedDigests();
    sqlite::Transaction tx(*connection_, sqlite::Transaction::Kind::read);
    std::int64_t rowsAtMost = 0;
    {
        auto& count = statements_->hashRowsAtMost;
        sqlite::Use use(count);
        if (count.step()) rowsAtMost = count.int64(0);
    }
    CachedDigests out;
    // Asked for a good part of the table (a scan over unchanged files asks for all of it), one pass
    // over the rows costs less than a lookup per key. The largest row id is never below the count.
    if (static_cast<std::int64_t>(keys.size()) * 4 >= rowsAtMost) {
        CachedDigests kept;
        kept.reserve(keys.size(), keys.size() * 2 * 64);
        const auto picks = matched(keys, [&](auto&& take) {
            auto& all = statements_->allHashes;
            sqlite::Use use(all);
            while (all.step())
                if (take(FileHashKey{all.int64(4), all.int64(5), all.int64(2), all.int64(3)},
                         static_cast<std::uint32_t>(kept.size())))
                    kept.push(all.optionalTextView(0), all.optionalTextView(1));
        });
        out = CachedDigests::picked(std::move(kept), picks);
    } else {
        out = CachedDigests(keys.size());
        // In the index's own order, so the lookups walk it forward rather than at random.
        std::vector<std::uint32_t> order(keys.size());
        for (std::uint32_t i = 0; i < keys.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::tie(keys[a].device, keys[a].inode) < std::tie(keys[b].device, keys[b].inode);
        });
        auto& find = statements_->findHash;
        for (std::uint32_t i : order) {
            sqlite::Use use(find);
            find.bind(1, keys[i].device);
            find.bind(2, keys[i].inode);
            if (find.step() && find.int64(2) == keys[i].size && find.int64(3) == keys[i].modified)
                out.set(i, find.optionalTextView(0), find.optionalTextView(1));
        }
    }
    tx.commit();
    return out;
}

void CleanerDatabase::storeHashes(const HashMap& entries) {
    if (entries.empty()) return;
    const double now = secondsSince1970(clock_());
    std::lock_guard guard(lock_);
    awaitOpen();
    readAhead_.reset();
    sqlite::Transaction tx(*connection_, sqlite::Transaction::Kind::write);
    auto& store = statements_->storeHash;
    for (const auto& [key, hash] : entries) {
        sqlite::Use use(store);
        store.bind(1, key.device);
        store.bind(2, key.inode);
        store.bind(3, key.size);
        store.bind(4, key.modified);
        store.bind(5, hash.partial);
        store.bind(6, hash.full);
        store.bind(7, now);
        store.step();
    }
    auto& purge = statements_->purgeHashes;
    purge.bind(1, now - hashLifetimeSeconds);
    purge.run();
    tx.commit();
}

std::string encodeHistoryDetails(const std::vector<HistoryDetail>& details) {
    Json array = Json::array();
    for (const auto& d : details) array.push_back(toJSON(d));
    // A path is bytes and need not be UTF-8; such bytes become U+FFFD rather than costing the row.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Reads the details straight from the parser's events: a history of 2000 rows holds up to ten
// million details, and building a document of each row first made reading it many times slower.
// It accepts what the core's own decoder accepts: other keys are passed over, a key given twice
// keeps its last value, and bytes must be an integer that fits.
class DetailsReader final : public nlohmann::json_sax<Json> {
public:
    std::vector<HistoryDetail> details;

    bool null() override { return scalar(Json()); }
    bool boolean(bool v) override { return scalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
    bool binary(binary_t&) override { return false; }

    bool string(string_t& v) override {
        if (skipping()) return true;
        if (depth_ != 2) return false;
        switch (key_) {
            case Key::path: current_.path = std::move(v); break;
            case Key::outcome: current_.outcome = std::move(v); break;
            case Key::bytes: return false;
            case Key::other: return true;
        }
        seen_ |= bit(key_);
        return true;
    }

    bool start_object(std::size_t) override {
        if (skipping() || (depth_ == 2 && key_ == Key::other)) return enterSkipped();
        if (depth_ != 1) return false;
        depth_ = 2;
        current_ = {};
        seen_ = 0;
        return true;
    }
    bool end_object() override {
        if (skipping()) return leaveSkipped();
        if (seen_ != (bit(Key::path) | bit(Key::bytes) | bit(Key::outcome))) return false;
        details.push_back(std::move(current_));
        depth_ = 1;
        return true;
    }
    bool start_array(std::size_t) override {
        if (skipping() || (depth_ == 2 && key_ == Key::other)) return enterSkipped();
        if (depth_ != 0) return false;
        depth_ = 1;
        return true;
    }
    bool end_array() override {
        if (skipping()) return leaveSkipped();
        depth_ = 0;
        return true;
    }
    bool key(string_t& k) override {
        if (skipping()) return true;
        key_ = k == "path" ? Key::path : k == "bytes" ? Key::bytes : k == "outcome" ? Key::outcome : Key::other;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Key { path, bytes, outcome, other };
    static unsigned bit(Key k) { return 1u << static_cast<unsigned>(k); }
    bool skipping() const { return skipped_ > 0; }
    bool enterSkipped() {
        ++skipped_;
        return true;
    }
    bool leaveSkipped() {
        --skipped_;
        return true;
    }

    bool scalar(const Json& v) {
        if (skipping()) return true;
        if (depth_ != 2) return false;
        if (key_ == Key::other) return true;
        if (key_ != Key::bytes) return false;
        try {
            current_.bytes = json::int64(v);
        } catch (const DecodingError&) {
            return false;
        }
        seen_ |= bit(key_);
        return true;
    }

    int depth_ = 0;  // 0 outside the list, 1 in it, 2 in a detail
    size_t skipped_ = 0;  // nesting inside a value of another key
    Key key_ = Key::other;
    HistoryDetail current_;
    unsigned seen_ = 0;
};

}  // namespace

std::optional<std::vector<HistoryDetail>> decodeHistoryDetails(std::string_view bytes) {
    DetailsReader reader;
    if (!Json::sax_parse(bytes, &reader)) return std::nullopt;
    return std::move(reader.details);
}

}  // namespace kiv
