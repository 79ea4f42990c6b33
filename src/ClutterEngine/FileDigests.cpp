#include "ClutterEngine/FileDigests.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "CleanerCore/FileHash.h"

namespace kiv::digests {

namespace {

struct Descriptor {
    int fd;
    explicit Descriptor(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

struct Sha256 {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;

    bool feed(const void* bytes, size_t count) { return ok && EVP_DigestUpdate(context.get(), bytes, count) == 1; }
    std::optional<std::string> finish() {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok || EVP_DigestFinal_ex(context.get(), value, &length) != 1) return std::nullopt;
        return hexString(std::span<const std::uint8_t>(value, length));
    }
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

std::optional<std::string> partialDigest(const std::string& path, std::int64_t size) {
    Descriptor file(path);
    if (file.fd < 0 || size < 0) return std::nullopt;
    Sha256 hash;
    unsigned char sizeBytes[8];
    const auto u = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<unsigned char>(u >> (8 * i));
    if (!hash.feed(sizeBytes, sizeof sizeBytes)) return std::nullopt;

    std::vector<unsigned char> buffer(static_cast<size_t>(sampleBytes));
    if (!feedExactly(hash, file.fd, std::min(size, sampleBytes), 0, buffer.data())) return std::nullopt;
    bool ok = true;
    if (size > partialCoversWhole)
        ok = feedExactly(hash, file.fd, sampleBytes, size - sampleBytes, buffer.data());
    else if (size > sampleBytes)
        ok = feedExactly(hash, file.fd, size - sampleBytes, sampleBytes, buffer.data());
    if (!ok) return std::nullopt;
    return hash.finish();
}

std::optional<std::string> fullDigest(const std::string& path, const CancellationFlag& cancel,
                                      const std::function<void(std::int64_t)>& afterChunk) {
    Descriptor file(path);
    if (file.fd < 0) return std::nullopt;
    std::vector<unsigned char> buffer(static_cast<size_t>(fullChunkBytes));
    Sha256 hash;
    off_t offset = 0;
    for (;;) {
        if (cancel.isCancelled()) return std::nullopt;
        ssize_t n = preadFully(file.fd, buffer.data(), buffer.size(), offset);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (!hash.feed(buffer.data(), static_cast<size_t>(n))) return std::nullopt;
        offset += n;
        if (afterChunk) afterChunk(n);
    }
    return hash.finish();
}

}  // namespace kiv::digests
