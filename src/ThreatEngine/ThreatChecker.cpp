// A file is opened once per check: the Mach-O test, the digests and the contents all come from
// that descriptor. A program small enough for the content signatures is read whole once and
// hashed from memory; anything else is hashed in pieces.
#include "ThreatEngine/ThreatChecker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "CleanerCore/FileHash.h"
#include "FileSystemKit/BulkReader.h"
#include "PlatformKit/LibCrypto.h"

namespace kiv {

namespace {

using platform::PropertyList;

// A regular file opened for reading, or -1. O_NONBLOCK keeps the open of a FIFO from waiting for a
// writer and O_NOCTTY keeps a terminal from becoming ours; then the descriptor's own status
// decides, so nothing but a regular file is ever read. A file opened `unchecked` has its status
// read by check(): until then only pread() may touch it, which a FIFO, a terminal or a folder
// refuses at once.
class RegularFile {
public:
    RegularFile(const std::string& path, bool followLink) : RegularFile(AT_FDCWD, path.c_str(), followLink) {}
    RegularFile(int folder, const char* name, bool followLink, bool unchecked = false) {
        fd_ = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
        if (!unchecked) check();
    }
    bool check() {
        if (fd_ >= 0 && (::fstat(fd_, &status_) != 0 || !S_ISREG(status_.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        return fd_ >= 0;
    }
    ~RegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::int64_t size() const { return status_.st_size; }

private:
    int fd_ = -1;
    struct stat status_ {};
};

ssize_t readSome(int fd, std::uint8_t* into, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool isMachOHeader(const std::uint8_t* b) {
    const std::uint32_t first = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    switch (first) {
        case 0xFEEDFACE: case 0xFEEDFACF: case 0xCEFAEDFE: case 0xCFFAEDFE: case 0xBEBAFECA: return true;
        case 0xCAFEBABE: {
            // A Java class file starts alike; its version number is far above any architecture count.
            const std::uint32_t count =
                std::uint32_t{b[4]} << 24 | std::uint32_t{b[5]} << 16 | std::uint32_t{b[6]} << 8 | b[7];
            return count >= 1 && count <= 19;
        }
        default: return false;
    }
}

bool hasMachOHeader(int fd) {
    std::uint8_t header[8];
    std::size_t got = 0;
    while (got < sizeof header) {
        ssize_t n;
        do n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return isMachOHeader(header);
}

// SHA-256 and, when asked, SHA-1 of one byte stream, on contexts kept per thread.
class Digests {
public:
    explicit Digests(bool sha1) : sha1_(sha1) {
        thread_local DigestContext contexts[2] = {DigestContext(libcrypto().newContext()),
                                                  DigestContext(libcrypto().newContext())};
        sha256Context_ = contexts[0].get();
        sha1Context_ = contexts[1].get();
        ok_ = sha256Context_ && sha256Digest() &&
              libcrypto().DigestInit_ex2(sha256Context_, sha256Digest(), nullptr) == 1 &&
              (!sha1_ || (sha1Context_ && sha1Digest() &&
                          libcrypto().DigestInit_ex2(sha1Context_, sha1Digest(), nullptr) == 1));
    }

    void feed(const std::uint8_t* bytes, std::size_t count) {
        // Both digests take each block while it is still in the nearest cache.
        constexpr std::size_t block = 32768;
        for (std::size_t at = 0; ok_ && at < count; at += block) {
            const std::size_t n = std::min(block, count - at);
            ok_ = libcrypto().DigestUpdate(sha256Context_, bytes + at, n) == 1 &&
                  (!sha1_ || libcrypto().DigestUpdate(sha1Context_, bytes + at, n) == 1);
        }
    }

    ThreatChecker::Hashes finish() {
        ThreatChecker::Hashes h;
        if (!ok_) return h;
        h.sha256 = digest(sha256Context_);
        if (sha1_) h.sha1 = digest(sha1Context_);
        if (!h.sha256 || (sha1_ && !h.sha1)) return {};
        return h;
    }

private:
    static std::optional<std::string> digest(EVP_MD_CTX* context) {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (libcrypto().DigestFinal_ex(context, value, &length) != 1) return std::nullopt;
        return hexString(std::span<const std::uint8_t>(value, length));
    }

    bool sha1_;
    bool ok_ = false;
    EVP_MD_CTX* sha256Context_ = nullptr;
    EVP_MD_CTX* sha1Context_ = nullptr;
};

// Reading buffers kept per thread, so checking many files allocates nothing per file.
std::uint8_t* pieceBuffer() {
    thread_local std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[ThreatChecker::readPiece]);
    return buffer.get();
}

class WholeFile {
public:
    // Everything from the start to the end of the file; false when a read fails.
    bool read(int fd, std::int64_t expected) {
        size_ = 0;
        reserve(static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)) + 1);
        for (;;) {
            if (size_ == capacity_) reserve(capacity_ * 2);
            ssize_t n = readSome(fd, data_.get() + size_, capacity_ - size_);
            if (n < 0) return false;
            if (n == 0) return true;
            size_ += static_cast<std::size_t>(n);
        }
    }
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

    // A file that grew far past its status does not keep its memory on the thread.
    void release() {
        if (capacity_ > 2 * static_cast<std::size_t>(ThreatChecker::largestScannedFile)) {
            data_.reset();
            capacity_ = size_ = 0;
        }
    }

private:
    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[n]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = n;
    }

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

WholeFile& wholeFileBuffer() {
    thread_local WholeFile buffer;
    return buffer;
}

ThreatChecker::Hashes hashStream(int fd, bool sha1) {
    Digests digests(sha1);
    std::uint8_t* piece = pieceBuffer();
    for (;;) {
        ssize_t n = readSome(fd, piece, ThreatChecker::readPiece);
        if (n < 0) return {};
        if (n == 0) break;
        digests.feed(piece, static_cast<std::size_t>(n));
    }
    return digests.finish();
}

const std::string* lookUp(const std::unordered_map<std::string, std::string>& map, const std::string* key) {
    if (!key) return nullptr;
    auto it = map.find(*key);
    return it == map.end() ? nullptr : &it->second;
}
const std::string* lookUp(const std::unordered_map<std::string, std::string>& map, const std::optional<std::string>& key) {
    return lookUp(map, key ? &*key : nullptr);
}

bool isWithinBounds(std::int64_t size) {
    return size >= ThreatChecker::smallestFile && size <= ThreatChecker::largestFile;
}

// A bundle's executable name is joined into a path, so only one plain component is taken.
bool isPlainComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names in a folder in listing order, a final link followed as a folder listing does.
std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return names;
    readNames(fd, names);
    ::close(fd);
    return names;
}

}  // namespace

ThreatChecker::ThreatChecker(std::shared_ptr<const ThreatLists> lists, Platform platform)
    : lists_(std::move(lists)), platform_(std::move(platform)) {
    if (!lists_) lists_ = std::make_shared<const ThreatLists>();
    index_ = lists_->signatureIndex && lists_->signatureIndex->isFor(lists_->signatures)
                 ? lists_->signatureIndex
                 : std::make_shared<const SignatureIndex>(lists_->signatures);
    if (!platform_.signing) platform_.signing = platform::makeCodeSigning();
    if (!platform_.metadata) platform_.metadata = std::make_shared<platform::LinuxFileMetadataSource>();
}

ThreatChecker::ThreatChecker(ThreatLists lists, Platform platform)
    : ThreatChecker(std::make_shared<const ThreatLists>(std::move(lists)), std::move(platform)) {}

bool ThreatChecker::isMachO(const std::string& path) {
    // The status first, so that no device or FIFO is even opened in the common case; the open
    // checks again, since the path may change in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    RegularFile file(path, true);
    return file.isOpen() && hasMachOHeader(file.fd());
}

ThreatChecker::Hashes ThreatChecker::hashes(const std::string& path, bool sha1) {
    RegularFile file(path, true);
    if (!file.isOpen()) return {};
    return hashStream(file.fd(), sha1);
}

SigningInfo ThreatChecker::signing(const std::string& path, const platform::CodeSigning& codeSigning) {
    SigningInfo s;
    std::optional<platform::SigningInformation> info = codeSigning.signingInformation(path);
    if (!info) return s;
    if (info->unique)
        if (const PropertyList::Data* hash = info->unique->data()) s.cdHash = hexString(*hash);
    if (info->teamIdentifier)
        if (const std::string* team = info->teamIdentifier->text()) s.teamID = *team;
    s.isSigned = info->identifier.has_value();
    if (info->flags) {
        if (std::optional<std::int64_t> flags = info->flags->integer())
            s.isAdHoc = (*flags & platform::adHocSigningFlag) != 0;
        else if (std::optional<std::uint64_t> wide = info->flags->unsignedInteger())
            s.isAdHoc = (*wide & platform::adHocSigningFlag) != 0;
    }
    return s;
}

std::optional<ThreatAnswer> ThreatChecker::checkSignatureFacts(const std::string& path) const {
    const ThreatLists& l = *lists_;
    const SigningInfo info = signing(path);
    if (info.cdHash) {
        if (l.blockedCDHashes.count(*info.cdHash)) return ThreatAnswer{"A program Apple blocks", gatekeeperSource, {}};
        if (const std::string* name = lookUp(l.kivCDHashes, info.cdHash)) return ThreatAnswer{*name, kivSource, {}};
    }
    if (info.teamID) {
        if (l.blockedTeams.count(*info.teamID))
            return ThreatAnswer{"A program from a developer Apple blocks (" + *info.teamID + ")", gatekeeperSource, {}};
        if (const std::string* name = lookUp(l.kivTeams, info.teamID)) return ThreatAnswer{*name, kivSource, {}};
    }
    return std::nullopt;
}

std::optional<ThreatAnswer> ThreatChecker::checkFile(const std::string& path, bool allFiles) const {
    return checkFileAt(AT_FDCWD, path, path, allFiles);
}

std::optional<ThreatAnswer> ThreatChecker::checkFileAt(int folder, const std::string& entry, const std::string& path,
                                                       bool allFiles) const {
    const ThreatLists& l = *lists_;
    struct stat status {};
    if (::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        !isWithinBounds(status.st_size))
        return std::nullopt;
    // Its status was just read, so only the platform's own mark is asked.
    if (platform_.metadata->isDataless(path)) return std::nullopt;

    // The header decides most files, so it is read first (by pread alone); from there on the
    // status of what was opened decides.
    RegularFile file(folder, entry.c_str(), false, true);
    if (!file.isOpen()) return std::nullopt;
    const bool machO = hasMachOHeader(file.fd());
    auto goesOn = [&](std::int64_t size) {
        return l.kivSHA256.empty() ? machO : machO || (allFiles && size <= largestOtherFile);
    };
    if (!goesOn(status.st_size) || !file.check() || !isWithinBounds(file.size()) || !goesOn(file.size()))
        return std::nullopt;
    const std::int64_t size = file.size();

    const bool scansContents = machO && size <= largestScannedFile && !l.signatures.empty();
    WholeFile& whole = wholeFileBuffer();
    struct Release {
        WholeFile& w;
        ~Release() { w.release(); }
    } release{whole};
    std::optional<std::span<const std::uint8_t>> contents;
    Hashes h;
    if (scansContents) {
        if (whole.read(file.fd(), size)) {
            contents = whole.bytes();
            Digests digests(true);
            digests.feed(contents->data(), contents->size());
            h = digests.finish();
        }
    } else {
        h = hashStream(file.fd(), machO);
    }

    if (const std::string* name = lookUp(l.kivSHA256, h.sha256)) return ThreatAnswer{*name, kivSource, {}};
    if (!machO) return std::nullopt;
    if (const std::string* name = lookUp(l.identities, h.sha1)) return ThreatAnswer{*name, xprotectSource, {}};
    if (auto found = checkSignatureFacts(path)) return found;
    if (!scansContents || !contents) return std::nullopt;
    const ExaminedFile examined{lastComponent(path), size, true, h.sha1, contents};
    if (const XProtectSignature* s = index_->firstMatch(examined)) return ThreatAnswer{s->name, xprotectSource, {}};
    return std::nullopt;
}

std::optional<ThreatAnswer> ThreatChecker::checkApp(const std::string& app, bool deep) const {
    const ThreatLists& l = *lists_;
    const std::string contents = app + "/Contents";
    if (std::optional<PropertyList> info = platform::readPropertyList(contents + "/Info.plist");
        info && info->dictionary()) {
        if (const std::string* name = lookUp(l.kivBundleIDs, info->text("CFBundleIdentifier")))
            return ThreatAnswer{*name, kivSource, {}};
        if (const std::string* executable = info->text("CFBundleExecutable"); executable && isPlainComponent(*executable)) {
            const std::string exe = contents + "/MacOS/" + *executable;
            if (auto found = checkFile(exe, false)) return ThreatAnswer{found->name, found->source, exe};
        }
    }

    const std::string plugIns = contents + "/PlugIns";
    for (const std::string& name : folderNames(plugIns)) {
        if (!name.ends_with(".appex")) continue;
        const std::string ext = plugIns + "/" + name;
        std::optional<PropertyList> info = platform::readPropertyList(ext + "/Contents/Info.plist");
        const std::string* bundleID = info ? info->text("CFBundleIdentifier") : nullptr;
        if (!bundleID) continue;
        const std::string team = signing(ext).teamID.value_or("");
        if (l.blockedExtensions.count(team + "|" + *bundleID))
            return ThreatAnswer{"A Safari extension Apple blocks (" + *bundleID + ")", xprotectSource, ext};
    }

    if (deep) return walkBundle(app);
    return std::nullopt;
}

std::optional<ThreatAnswer> ThreatChecker::walkBundle(const std::string& app) const {
    // Parents before their contents, as a folder enumeration gives them; links are reported but
    // never walked into. One folder's names are read whole and its descriptor closed before its
    // subfolders are entered, so a deep tree holds no descriptors open.
    struct Folder {
        std::string path;
        std::vector<ListedName> names;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    auto enter = [&stack](std::string path) {
        Folder f{std::move(path), {}, 0};
        int fd = openDirectory(f.path);
        if (fd < 0) return;
        readNames(fd, f.names);
        ::close(fd);
        stack.push_back(std::move(f));
    };
    enter(app + "/Contents");
    int examined = 0;
    while (!stack.empty()) {
        Folder& top = stack.back();
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        if (examined >= deepWalkLimit) return std::nullopt;
        const ListedName& entry = top.names[top.next++];
        std::string full = top.path + "/" + entry.name;
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            type = ::lstat(full.c_str(), &st) != 0 ? DT_UNKNOWN
                   : S_ISDIR(st.st_mode)           ? DT_DIR
                   : S_ISLNK(st.st_mode)           ? DT_LNK
                   : S_ISREG(st.st_mode)           ? DT_REG
                                                   : DT_FIFO;
        }
        if (type == DT_DIR) {
            enter(std::move(full));
            continue;
        }
        // A link is tested where it leads; anything but a regular file or a link is no program.
        if ((type != DT_REG && type != DT_LNK) || !isMachO(full)) continue;
        if (auto found = checkFile(full, false)) return ThreatAnswer{found->name, found->source, full};
        ++examined;
    }
    return std::nullopt;
}

}  // namespace kiv

std::size_t std::hash<kiv::ThreatMatch>::operator()(const kiv::ThreatMatch& m) const noexcept {
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(m.path));
    mix(std::hash<std::string>()(m.name));
    mix(std::hash<std::string>()(m.source));
    mix(std::hash<bool>()(m.isCertain));
    if (!m.foundInside) mix(0);
    else {
        mix(1);
        mix(std::hash<std::string>()(*m.foundInside));
    }
    return h;
}
