#include "AppCatalogKit/InstalledApp.h"

#include <utf8proc.h>

#include <array>
#include <vector>

#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/ScanItem.h"

namespace kiv {

namespace {

constexpr double secondsPerDay = 86400;

// One decoded code point and where it lies in the text; a byte that is not UTF-8 stands alone.
struct Scalar {
    char32_t value;
    std::size_t begin, end;
};

// The spans cover the text without gaps or overlaps. "é" in its two-byte form gives one scalar
// with begin 0 and end 2, while a broken byte gives U+FFFD over that single byte, so the loop
// moves on whatever the input.
std::vector<Scalar> scalarsOf(std::string_view text) {
    std::vector<Scalar> out;
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t c = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &c);
        if (n <= 0) {
            out.push_back({0xFFFD, i, i + 1});
            ++i;
            continue;
        }
        out.push_back({static_cast<char32_t>(c), i, i + static_cast<std::size_t>(n)});
        i += static_cast<std::size_t>(n);
    }
    return out;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Letter-like numerals such as the Roman "Ⅳ" (category NL) count as letters; decimal digits do
// not, which is what lets the search for a maker's name run past the years.
bool isLetter(char32_t c) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_NL:
            return true;
        default:
            return false;
    }
}

bool isMakerPunctuation(char32_t c) {
    return c == U' ' || c == U'.' || c == U',' || c == U';' || c == 0xA9 || c == U'-' || c == 0x2013;
}

// Drops code points from both ends while the predicate accepts them. The result is a copy of the
// original bytes, so broken bytes inside it stay as they were and do not turn into U+FFFD.
template <typename Drop>
std::string trimmed(std::string_view text, Drop drop) {
    std::vector<Scalar> scalars = scalarsOf(text);
    std::size_t first = 0, last = scalars.size();
    while (first < last && drop(scalars[first].value)) ++first;
    while (last > first && drop(scalars[last - 1].value)) --last;
    if (first == last) return {};
    return std::string(text.substr(scalars[first].begin, scalars[last - 1].end - scalars[first].begin));
}

void removeAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Characters as the user counts them: extended grapheme clusters.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    bool first = true;
    for (const Scalar& s : scalarsOf(text)) {
        // The break test needs each neighbouring pair and the state carried between calls; the
        // first code point has no neighbour and always opens a character. "e" followed by a
        // combining acute accent therefore counts as 1.
        if (first || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                      static_cast<utf8proc_int32_t>(s.value), &state))
            ++count;
        first = false;
        previous = s.value;
    }
    return count;
}

std::string lowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Only the last path component counts, and ASCII case does not: "Reverb.VST3" matches, a file
// inside such a bundle does not.
bool hasAudioPlugInExtension(std::string_view path) {
    std::string extension = lowerASCII(pathExtension(lastPathComponent(path)));
    return extension == "component" || extension == "vst" || extension == "vst3" || extension == "aaxplugin";
}

bool InstalledApp::isAudioPlugIn() const { return hasAudioPlugInExtension(path); }

// An empty set means the architectures are unknown, so it must not read as Intel. {"x86_64"} gives
// true, {"arm64", "x86_64"} false.
bool InstalledApp::isIntelOnly() const { return !architectures.empty() && !architectures.contains("arm64"); }

bool InstalledApp::isUnused(int days, Date now) const {
    if (!lastOpened) return true;
    // For 30 days the limit is 30 * 86400 = 2592000 seconds; an app opened exactly that long ago
    // is still in use.
    return (now - *lastOpened).count() > static_cast<double>(days) * secondsPerDay;
}

std::optional<std::string> makerFromCopyright(std::string_view copyright) {
    std::string text = trimmed(copyright, isWhiteSpaceOrNewline);
    if (text.empty()) return std::nullopt;
    for (std::string_view reserved : {"All rights reserved", "All Rights Reserved", "all rights reserved"})
        if (std::size_t at = text.find(reserved); at != std::string::npos) text.erase(at);
    for (std::string_view word : {"Copyright", "(c)", "(C)"}) removeAll(text, word);

    std::vector<Scalar> scalars = scalarsOf(text);
    // Starting at the end means a text without letters, such as "© 2024", is erased whole and then
    // fails the length check.
    std::size_t from = text.size();
    for (const Scalar& s : scalars)
        if (isLetter(s.value)) {
            from = s.begin;
            break;
        }
    text.erase(0, from);

    text = trimmed(text, isMakerPunctuation);
    std::size_t length = characterCount(text);
    if (length < 2 || length > 60) return std::nullopt;
    return text;
}

}  // namespace kiv

namespace {

// Mixes values in order, so the same values in another order normally hash differently. An
// optional adds its presence flag first and a container its size, which keeps an empty field from
// looking like an absent one and marks where one list ends and the next begins.
struct Hasher {
    std::size_t h = 0;
    template <typename T>
    void add(const T& value) {
        h = h * 1000003u ^ std::hash<T>()(value);
    }
    template <typename T>
    void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
    }
    void add(const kiv::Date& date) { add(kiv::secondsSince1970(date)); }
    template <typename Container>
    void addAll(const Container& values) {
        add(values.size());
        for (const auto& v : values) add(v);
    }
};

}  // namespace

// A new field of InstalledApp joins the defaulted equality by itself but the hash only when added
// here. Left out, equal records still hash alike, and records that differ just in that field
// collide. The architectures are a std::set, so they arrive sorted whatever order they were
// inserted in.
std::size_t std::hash<kiv::InstalledApp>::operator()(const kiv::InstalledApp& app) const noexcept {
    Hasher h;
    h.add(app.path);
    h.add(app.name);
    h.add(app.bundleID);
    h.add(app.version);
    h.add(app.executableName);
    h.add(app.teamID);
    h.add(app.isApple);
    h.add(app.hasSignatureIssue);
    h.add(app.isAppStore);
    h.addAll(app.architectures);
    h.add(app.isOwnedByRoot);
    h.add(app.lastOpened);
    h.add(app.modified);
    h.add(app.bytes);
    h.addAll(app.appGroups);
    h.addAll(app.embeddedBundleIDs);
    h.addAll(app.privilegedHelpers);
    h.add(app.maker);
    return h.h;
}

