// Fixture homes for the files engine's tests: files of a given logical size without writing
// their bytes, dates set by hand, and the scan context built around a home.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <memory>
#include <set>

#include "CleanerCore/Date.h"
#include "CleanerCore/FileHash.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/HomeFilesVisitor.h"

namespace kiv::test {

// A sparse file of exactly `bytes` logical bytes (parents made); returns the path.
std::string sizedFile(const std::string& path, std::int64_t bytes);
// A file of `bytes` written bytes, so that it takes that much space on disk.
std::string filledFile(const std::string& path, std::int64_t bytes);
// Sets the modification (and access) time without following a link.
void setModified(const std::string& path, Date when);

ScanContext contextFor(const std::string& home);

// A candidate as the walk would record it, from the file's status (its honest size is its logical one).
FoundFile foundFile(const std::string& path);
// A file of `bytes` bytes drawn from `seed`, so equal seeds make equal contents.
std::string randomFile(const std::string& path, std::int64_t bytes, unsigned seed);

// Runs `body` while a watcher opens `fifo` for writing should `body` still run after a minute: a
// reader blocked on the FIFO is let go, so the fault fails the test rather than hanging it. True
// when the watcher had to.
bool releasedAFifoReader(const std::string& fifo, const std::function<void()>& body);

// Each group of a category as the set of its paths.
using PathSets = std::set<std::set<std::string>>;
PathSets pathSets(const std::optional<ScanCategory>& category);

// Counts the cache calls and keeps the last write; hands both on to `inner` when there is one.
class RecordingCache : public HashCaching {
public:
    explicit RecordingCache(std::shared_ptr<HashCaching> store = nullptr) : inner(std::move(store)) {}
    HashMap cachedHashes(const std::vector<FileHashKey>& keys) override;
    CachedDigests cachedDigests(const std::vector<FileHashKey>& keys) override;
    void storeHashes(const HashMap& entries) override;

    std::shared_ptr<HashCaching> inner;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
    HashMap stored;
};

}  // namespace kiv::test
