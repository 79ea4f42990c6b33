/*
 * Answers questions about a path from its status, its extended attributes or a platform source
 * handed in. Status questions go through lstatOf(), attribute questions through
 * extendedAttribute(), which bounds the size before it reads. The bytes then go to code for their
 * format: whereFroms() checks a binary list's layout before the property list parser sees it, and
 * quarantineAgent() checks the encoding before it splits the text. Overloads without a source
 * build the Linux one and forward to the overload that takes it. No state is kept here between
 * calls.
 */
#include "FileSystemKit/FileFacts.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

// A missing path, a folder that may not be searched and any other error look the same to callers:
// false, with `st` not to be read.
bool lstatOf(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// Length of the space separator (Unicode Zs) or tab that ends at `end` / starts at `begin`, or 0.
bool isSpaceSeparator(char32_t c) {
    // Line breaks and the zero-width space U+200B are not in the set, so trimming stops at them.
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at s[i] (valid UTF-8 assumed) and its length.
char32_t decodeAt(const std::string& s, size_t i, size_t& length) {
    // The continuation bytes are read without a bounds check, so callers must have validated the
    // text first. For E3 80 80, n is 3 and the mask 0x7F >> 3 leaves 3; two shifts by six bits
    // give 0x3000, the ideographic space.
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t c = b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = static_cast<size_t>(n);
    return c;
}

std::string trimSpaces(const std::string& s) {
    size_t begin = 0, end = s.size(), len = 0;
    while (begin < end && isSpaceSeparator(decodeAt(s, begin, len))) begin += len;
    // From the back, the start of the last code point has to be found first, by stepping over
    // bytes of the form 10xxxxxx. For 20 61 C2 A0, `start` goes from 3 to 2, C2 A0 decodes to 0xA0
    // and `end` becomes 2; with `begin` at 1 the result is "a". Text made of spaces alone is used
    // up by the first loop and gives an empty string.
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!isSpaceSeparator(decodeAt(s, start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// The parser follows a binary list's references by recursion, so a small attribute of lists
// nested deep enough overflows the stack. Only a list of texts is an answer, so anything else is
// refused before parsing, and then the parser never goes more than one level down.
bool isBinaryListOfTexts(const std::vector<std::uint8_t>& b) {
    constexpr std::size_t trailerSize = 32;
    // A binary list has an 8-byte header and a 32-byte trailer; with fewer bytes the subtraction
    // for `trailer` below would wrap around.
    if (b.size() < 8 + trailerSize) return false;
    // Reads a big-endian number of 1 to 8 bytes. `at` is compared with the size before the
    // subtraction, so a huge offset from the data can't wrap around and pass.
    auto number = [&b](std::uint64_t at, unsigned width, std::uint64_t& out) {
        if (width < 1 || width > 8 || at > b.size() || b.size() - at < width) return false;
        out = 0;
        for (unsigned k = 0; k < width; ++k) out = out << 8 | b[at + k];
        return true;
    };
    const std::uint64_t trailer = b.size() - trailerSize;
    const unsigned offsetSize = b[trailer + 6], refSize = b[trailer + 7];
    std::uint64_t objects, top, table;
    if (!number(trailer + 8, 8, objects) || !number(trailer + 16, 8, top) || !number(trailer + 24, 8, table))
        return false;
    // With the counts held to the size of the data, the products of index and width below can't
    // overflow. `offsetSize` needs no test here because number() refuses a width outside 1 to 8.
    if (objects > b.size() || table > b.size() || top >= objects || refSize < 1 || refSize > 8) return false;
    // Turns an object's index into its position through the offset table. A position inside the
    // trailer is refused, which also keeps the byte after an object's marker readable.
    auto objectAt = [&](std::uint64_t index, std::uint64_t& at) {
        return index < objects && number(table + index * offsetSize, offsetSize, at) && at < trailer;
    };
    std::uint64_t at;
    if (!objectAt(top, at) || (b[at] >> 4) != 0xA) return false;
    // The marker's low four bits hold the count up to 14; 15 means that an integer object with the
    // count follows. For AF 11 01 00, the low bits of 11 give a width of 1 << 1 = 2, the count is
    // 0x0100 = 256, and the references start 3 bytes further on.
    std::uint64_t count = b[at] & 0xF, refs = at + 1;
    if (count == 0xF) {
        if ((b[refs] >> 4) != 0x1 || (b[refs] & 0xF) > 3) return false;
        const unsigned width = 1u << (b[refs] & 0xF);
        if (!number(refs + 1, width, count)) return false;
        refs += 1 + width;
    }
    if (count > b.size()) return false;
    // Looking at the marker of each referenced object is enough: a text refers to nothing, so the
    // parser has no deeper level to enter. An empty list passes.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t ref, item;
        if (!number(refs + i * refSize, refSize, ref) || !objectAt(ref, item)) return false;
        const unsigned kind = b[item] >> 4;
        if (kind != 0x5 && kind != 0x6) return false;  // ASCII or UTF-16 text
    }
    return true;
}

// Linux browsers and download tools keep a download's addresses as plain texts in these two
// freedesktop attributes; they stand in when a file carries no macOS list.
std::vector<std::string> freedesktopWhereFroms(const std::string& path,
                                               const platform::ExtendedAttributeReader& reader) {
    std::vector<std::string> out;
    // The order of the names is the order of the result. An attribute that is missing or unusable
    // is skipped without dropping the other one.
    for (const char* name : {FileFacts::originAttribute, FileFacts::referrerAttribute}) {
        auto bytes = FileFacts::extendedAttribute(path, name, reader);
        if (!bytes) continue;
        // Zero bytes at the end are taken as terminators and cut off; one left in the middle means
        // that this is no plain text, and the value is skipped.
        std::string text(bytes->begin(), bytes->end());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        if (!text.empty() && Unicode::isValidUTF8(text) && text.find('\0') == std::string::npos)
            out.push_back(std::move(text));
    }
    return out;
}

// Lets a unique_ptr release the whole tree on every return path; a unique_ptr holding null doesn't
// call it.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};

}  // namespace

std::optional<FileIdentity> FileFacts::identity(const std::string& path) {
    struct stat st;
    if (!lstatOf(path, st)) return std::nullopt;
    return identity(st);
}

namespace {

// Seconds and nanoseconds added as doubles in this one way, so that an identity made from a walk
// equals the one made from a status call to the last bit.
double changeTime(std::int64_t seconds, std::int64_t nanoseconds) {
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace

FileIdentity FileFacts::identity(const struct stat& st) {
    return FileIdentity{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        changeTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec)};
}

FileIdentity FileFacts::identity(std::int64_t device, std::uint64_t inode, std::int64_t changedNanoseconds) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    std::int64_t seconds = changedNanoseconds / perSecond, nanoseconds = changedNanoseconds % perSecond;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder, while a
    // status call gives nanoseconds from 0 up. -1,500,000,000 splits into -1 and -500,000,000 and
    // becomes -2 and 500,000,000, the same pair that the other overload adds.
    if (nanoseconds < 0) {
        nanoseconds += perSecond;
        --seconds;
    }
    return FileIdentity{device, inode, changeTime(seconds, nanoseconds)};
}

// True for a symbolic link whose target is gone, since the link itself is what is looked at.
bool FileFacts::exists(const std::string& path) {
    struct stat st;
    return lstatOf(path, st);
}

// A link to a folder is not a folder here.
bool FileFacts::isDirectory(const std::string& path) {
    struct stat st;
    return lstatOf(path, st) && S_ISDIR(st.st_mode);
}

bool FileFacts::isSymlink(const std::string& path) {
    struct stat st;
    return lstatOf(path, st) && S_ISLNK(st.st_mode);
}

std::optional<std::uint32_t> FileFacts::ownerID(const std::string& path) {
    struct stat st;
    if (!lstatOf(path, st)) return std::nullopt;
    return static_cast<std::uint32_t>(st.st_uid);
}

std::optional<Date> FileFacts::modificationDate(const std::string& path) {
    struct stat st;
    if (!lstatOf(path, st)) return std::nullopt;
    return dateFromSeconds(static_cast<double>(st.st_mtim.tv_sec));
}

bool FileFacts::isDataless(const std::string& path) { return isDataless(path, platform::LinuxFileMetadataSource()); }

bool FileFacts::isDataless(const std::string& path, const platform::FileMetadataSource& metadata) {
    // The metadata source is asked only about a path that is there, so a missing one gives false
    // whatever the source would say.
    return exists(path) && metadata.isDataless(path);
}

std::optional<Date> FileFacts::lastOpened(const std::string& path) {
    return lastOpened(path, platform::LinuxFileMetadataSource());
}

std::optional<Date> FileFacts::lastOpened(const std::string& path, const platform::FileMetadataSource& metadata) {
    return metadata.lastUsedDate(path);
}

std::optional<std::vector<std::uint8_t>> FileFacts::extendedAttribute(const std::string& path,
                                                                      const std::string& name) {
    return extendedAttribute(path, name, platform::LinuxExtendedAttributeReader());
}

std::optional<std::vector<std::uint8_t>> FileFacts::extendedAttribute(const std::string& path, const std::string& name,
                                                                      const platform::ExtendedAttributeReader& reader) {
    ssize_t size = reader.size(path, name);
    // Covers a failed call (negative), an empty value and one over the limit, all before any
    // memory is set aside.
    if (size < 1 || size > maximumAttributeSize) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    // A value that changed between the two calls is not trusted.
    if (reader.read(path, name, bytes.data(), bytes.size()) != size) return std::nullopt;
    return bytes;
}

std::vector<std::string> FileFacts::whereFroms(const std::string& path) {
    return whereFroms(path, platform::LinuxExtendedAttributeReader());
}

std::vector<std::string> FileFacts::whereFroms(const std::string& path,
                                               const platform::ExtendedAttributeReader& reader) {
    // Cleared first, because an ENODATA left by an earlier call could pass for this one's. Only a
    // missing attribute leads to the freedesktop texts; one that is there but empty, too large or
    // malformed gives an empty list.
    errno = 0;
    if (reader.size(path, whereFromsAttribute) < 0 && errno == ENODATA) return freedesktopWhereFroms(path, reader);
    auto bytes = extendedAttribute(path, whereFromsAttribute, reader);
    if (!bytes) return {};
    static constexpr char binaryMagic[] = "bplist";
    // Just the binary form needs the layout check; other data goes straight to the parser.
    if (bytes->size() >= 6 && std::equal(binaryMagic, binaryMagic + 6, bytes->begin()) && !isBinaryListOfTexts(*bytes))
        return {};
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes->data()), static_cast<uint32_t>(bytes->size()), &raw);
    // Takes ownership before the checks, so that the early returns below free the tree.
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_ARRAY) return {};
    std::vector<std::string> out;
    uint32_t count = plist_array_get_size(raw);
    for (uint32_t i = 0; i < count; ++i) {
        // The item still belongs to the array and must not be freed, while the string taken from
        // it below is a copy that must be. One item that is no text discards the whole list,
        // including the addresses already collected.
        plist_t item = plist_array_get_item(raw, i);
        if (plist_get_node_type(item) != PLIST_STRING) return {};
        char* value = nullptr;
        plist_get_string_val(item, &value);
        if (!value) return {};
        out.emplace_back(value);
        std::free(value);
    }
    return out;
}

std::optional<std::string> FileFacts::quarantineAgent(const std::string& path) {
    return quarantineAgent(path, platform::LinuxExtendedAttributeReader());
}

std::optional<std::string> FileFacts::quarantineAgent(const std::string& path,
                                                      const platform::ExtendedAttributeReader& reader) {
    auto bytes = extendedAttribute(path, quarantineAttribute, reader);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Has to come before trimSpaces(), which decodes without bounds checks. Cutting at ";" keeps
    // the pieces valid, as that byte never occurs inside a longer UTF-8 sequence.
    if (!Unicode::isValidUTF8(text)) return std::nullopt;
    // flags;time;agent;identifier
    size_t first = text.find(';');
    if (first == std::string::npos) return std::nullopt;
    size_t second = text.find(';', first + 1);
    if (second == std::string::npos) return std::nullopt;
    size_t third = text.find(';', second + 1);
    // In "0081;5f3a;Some App;ID" the separators are at 4, 9 and 18, so 8 characters are taken from
    // position 10. Without a third separator the rest of the text is the agent.
    std::string agent = trimSpaces(text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1));
    if (agent.empty()) return std::nullopt;
    return agent;
}

bool CloudGuard::preventDownloads() {
    // The policy object lasts for this call alone, and isPreventingDownloads() makes a fresh one,
    // so nothing is remembered here.
    platform::LinuxIOPolicy policy;
    return preventDownloads(policy);
}

bool CloudGuard::preventDownloads(platform::IOPolicy& policy) { return policy.setMaterializesDatalessFiles(false); }

bool CloudGuard::isPreventingDownloads() { return isPreventingDownloads(platform::LinuxIOPolicy()); }

bool CloudGuard::isPreventingDownloads(const platform::IOPolicy& policy) {
    return policy.materializesDatalessFiles() == false;
}

}  // namespace kiv
