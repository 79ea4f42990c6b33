#include "Fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

std::string sizedFile(const std::string& path, std::int64_t bytes) {
    writeFile(path);
    if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("truncate " + path);
    return path;
}

std::string filledFile(const std::string& path, std::int64_t bytes) {
    return writeFile(path, std::string(static_cast<size_t>(bytes), 'k'));
}

void setModified(const std::string& path, Date when) {
    double s = secondsSince1970(when);
    timespec t{static_cast<time_t>(std::floor(s)), 0};
    timespec times[2] = {t, t};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

ScanContext contextFor(const std::string& home) {
    return ScanContext{Locations(home, home + "/system-root", 501), true, {}, {}, ScanPreferences()};
}

FoundFile foundFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
    return FoundFile{path,
                     st.st_size,
                     st.st_size,
                     st.st_mtim.tv_sec,
                     static_cast<std::int64_t>(st.st_dev),
                     st.st_ino,
                     static_cast<std::uint32_t>(st.st_nlink)};
}

std::string randomFile(const std::string& path, std::int64_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string contents(static_cast<size_t>(bytes), '\0');
    for (char& c : contents) c = static_cast<char>(rng());
    return writeFile(path, contents);
}

PathSets pathSets(const std::optional<ScanCategory>& category) {
    PathSets out;
    if (!category) return out;
    for (const ScanGroup& g : category->groups) {
        std::set<std::string> paths;
        for (const ScanItem& item : g.items) paths.insert(item.path);
        out.insert(std::move(paths));
    }
    return out;
}

HashMap RecordingCache::cachedHashes(const std::vector<FileHashKey>& keys) {
    ++reads;
    if (failReads) throw std::runtime_error("the cache cannot be read");
    return inner ? inner->cachedHashes(keys) : HashMap{};
}

void RecordingCache::storeHashes(const HashMap& entries) {
    ++writes;
    stored = entries;
    if (failWrites) throw std::runtime_error("the cache cannot be written");
    if (inner) inner->storeHashes(entries);
}

}  // namespace kiv::test
