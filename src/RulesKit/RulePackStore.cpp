#include "RulesKit/RulePackStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "CleanerCore/FileBytes.h"
#include "CleanerCore/Log.h"

namespace kiv {

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Writes to a fresh file in the same folder and renames it over the old one, so a reader (or
// the next start) sees either the old file whole or the new one whole.
void writeAtomically(const std::string& path, std::string_view bytes) {
    const std::filesystem::path target(path);
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, "cannot create a file beside " + path);
    const auto abandon = [&](int error, const std::string& what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, what);
    };
    // The cache is read by other programs of the same user (the MCP server).
    if (::fchmod(fd, 0644) != 0) abandon(errno, "cannot set the mode of " + temporary);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon(n < 0 ? errno : EIO, "cannot write " + temporary);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (::fsync(fd) != 0) abandon(errno, "cannot write " + temporary);
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot replace " + path);
    }
}

}  // namespace

RulePackStore::RulePackStore(RulePack bundled, std::string cacheURL, std::int64_t appBuild, std::string publicKey)
    : cacheURL_(std::move(cacheURL)), appBuild_(appBuild), publicKey_(std::move(publicKey)), pack_(std::move(bundled)) {
    const auto bytes = readWholeFile(cacheURL_);
    if (!bytes) return;
    try {
        RulePack cached = RulePackVerifier::verify(RulePackVerifier::decode(*bytes), publicKey_);
        if (pack_.version >= cached.version) return;
        if (appBuild_ < cached.minimumAppBuild.value_or(0)) return;
        pack_ = std::move(cached);
    } catch (const RulePackError&) {
        // A cache that does not pass is ignored until an accepted download overwrites it.
    }
}

RulePack RulePackStore::current() const {
    std::lock_guard guard(lock_);
    return pack_;
}

RulePack RulePackStore::accept(std::string_view bytes) {
    RulePack offered = RulePackVerifier::verify(RulePackVerifier::decode(bytes), publicKey_);
    if (offered.minimumAppBuild && appBuild_ < *offered.minimumAppBuild)
        throw RulePackError::tooNewForApp(*offered.minimumAppBuild);

    // The comparison, the write and the switch are one step, so two offers that race end with the
    // file holding exactly the pack in use.
    std::lock_guard guard(lock_);
    if (pack_.version >= offered.version) throw RulePackError::notNewer(pack_.version, offered.version);
    const auto folder = std::filesystem::path(cacheURL_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    writeAtomically(cacheURL_, bytes);
    pack_ = offered;
    Log::rules.notice("Rule pack {} in use", offered.version);
    return offered;
}

}  // namespace kiv
