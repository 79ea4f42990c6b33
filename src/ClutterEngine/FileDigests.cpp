#include "ClutterEngine/FileDigests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "CleanerCore/FileHash.h"
#include "PlatformKit/LibCrypto.h"

namespace kiv::digests {

namespace {

// The file the walk saw, opened without waiting: a FIFO or device swapped in since would block an
// ordinary open (and every read after it) for good, so only a regular file, and with the walk's
// device and inode when it gives them, is read at all.
struct Descriptor {
    int fd = -1;
    Descriptor(const std::string& path, const std::optional<WalkedFile>& walked) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (walked && (static_cast<std::int64_t>(st.st_dev) != walked->device ||
                        static_cast<std::uint64_t>(st.st_ino) != walked->fileID))) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// One context per thread, started afresh for every digest.
class Sha256 {
public:
    Sha256() {
        thread_local DigestContext own(libcrypto().newContext());
        context_ = own.get();
        ok_ = context_ && sha256Digest() && libcrypto().DigestInit_ex2(context_, sha256Digest(), nullptr) == 1;
    }
    bool feed(const void* bytes, size_t count) { return ok_ && libcrypto().DigestUpdate(context_, bytes, count) == 1; }
    std::optional<std::string> finish() {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || libcrypto().DigestFinal_ex(context_, value, &length) != 1) return std::nullopt;
        return hexString(std::span<const std::uint8_t>(value, length));
    }

private:
    EVP_MD_CTX* context_ = nullptr;
    bool ok_ = false;
};

ssize_t preadFully(int fd, unsigned char* buffer, size_t count, off_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, buffer, count, offset);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// One positioned read of exactly `count` bytes; anything less means the file is not what the
// walk recorded any more.
bool feedExactly(Sha256& hash, int fd, std::int64_t count, std::int64_t offset, unsigned char* buffer) {
    if (count <= 0) return true;
    ssize_t n = preadFully(fd, buffer, static_cast<size_t>(count), static_cast<off_t>(offset));
    return n == count && hash.feed(buffer, static_cast<size_t>(n));
}

}  // namespace

std::optional<std::string> partialDigest(const std::string& path, std::int64_t size,
                                         const std::optional<WalkedFile>& walked) {
    Descriptor file(path, walked);
    if (file.fd < 0 || size < 0) return std::nullopt;
    Sha256 hash;
    unsigned char sizeBytes[8];
    const auto u = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<unsigned char>(u >> (8 * i));
    if (!hash.feed(sizeBytes, sizeof sizeBytes)) return std::nullopt;

    // Reused by every partial digest of the thread; nothing needs it cleared.
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[sampleBytes]);
    if (!feedExactly(hash, file.fd, std::min(size, sampleBytes), 0, buffer.get())) return std::nullopt;
    bool ok = true;
    if (size > partialCoversWhole)
        ok = feedExactly(hash, file.fd, sampleBytes, size - sampleBytes, buffer.get());
    else if (size > sampleBytes)
        ok = feedExactly(hash, file.fd, size - sampleBytes, sampleBytes, buffer.get());
    if (!ok) return std::nullopt;
    return hash.finish();
}

std::optional<std::string> fullDigest(const std::string& path, const CancellationFlag& cancel,
                                      const std::optional<WalkedFile>& walked,
                                      const std::function<void(std::int64_t)>& afterChunk) {
    if (cancel.isCancelled()) return std::nullopt;
    Descriptor file(path, walked);
    if (file.fd < 0) return std::nullopt;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[fullChunkBytes]);
    Sha256 hash;
    off_t offset = 0;
    for (;;) {
        if (cancel.isCancelled()) return std::nullopt;
        ssize_t n = preadFully(file.fd, buffer.get(), static_cast<size_t>(fullChunkBytes), offset);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (!hash.feed(buffer.get(), static_cast<size_t>(n))) return std::nullopt;
        offset += n;
        if (afterChunk) afterChunk(n);
    }
    return hash.finish();
}

}  // namespace kiv::digests
