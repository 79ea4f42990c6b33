#include "UpdatesEngine/VersionOrder.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

struct BreakIteratorClose {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct CaseMapClose {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Opening ICU's rules costs far more than a split, and neither object may be shared between
// threads, so each thread keeps its own.
UBreakIterator* characterBreaks() {
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorClose> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* b = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) b = nullptr;
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(b);
    }();
    return breaks.get();
}

UCaseMap* rootCaseMap() {
    thread_local const std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* m = ucasemap_open("", 0, &status);
        if (U_FAILURE(status)) m = nullptr;
        return std::unique_ptr<UCaseMap, CaseMapClose>(m);
    }();
    return map.get();
}

bool isASCII(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Full lower-case mapping of the root locale, whatever the user's locale.
std::string lowercased(const std::string& s) {
    if (isASCII(s)) {
        std::string out = s;
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    UCaseMap* map = rootCaseMap();
    if (!map) return s;
    std::string out(s.size() * 3 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                     static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), '\0');
        status = U_ZERO_ERROR;
        n = ucasemap_utf8ToLower(map, out.data(), n, s.data(), static_cast<int32_t>(s.size()), &status);
    }
    if (U_FAILURE(status)) return s;
    out.resize(static_cast<size_t>(n));
    return out;
}

enum class Kind { number, letter, separator };

// By the first scalar of the character: any Unicode numeric type is a number, Alphabetic a letter.
Kind classify(std::string_view character) {
    UChar32 c;
    int32_t i = 0;
    U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
    if (c < 0) return Kind::separator;
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE) return Kind::number;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return Kind::letter;
    return Kind::separator;
}

class Splitter {
public:
    void add(std::string_view character) {
        const Kind kind = classify(character);
        if (kind == Kind::separator) {
            emit();
            return;
        }
        if (kind != runKind_) emit();
        runKind_ = kind;
        if (kind == Kind::letter) {
            text_.append(character);
        } else {
            // 18 digits always fit in 64 bits; the rest of a longer run is cut.
            if (digits_ < 18) {
                if (character.size() == 1 && character[0] >= '0' && character[0] <= '9')
                    value_ = value_ * 10 + (character[0] - '0');
                else
                    asciiDigits_ = false;
            }
            ++digits_;
        }
        empty_ = false;
    }

    std::vector<VersionOrder::Part> finish() {
        emit();
        return std::move(parts_);
    }

private:
    void emit() {
        if (empty_) return;
        if (runKind_ == Kind::number)
            parts_.emplace_back(VersionOrder::Number{asciiDigits_ ? value_ : 0});
        else
            parts_.emplace_back(VersionOrder::Text{Unicode::nfc(lowercased(text_))});
        empty_ = true;
        text_.clear();
        value_ = 0;
        digits_ = 0;
        asciiDigits_ = true;
    }

    std::vector<VersionOrder::Part> parts_;
    Kind runKind_ = Kind::number;
    bool empty_ = true;
    std::string text_;
    std::int64_t value_ = 0;
    int digits_ = 0;
    bool asciiDigits_ = true;
};

std::weak_ordering order(const VersionOrder::Part* l, const VersionOrder::Part* r) {
    using Number = VersionOrder::Number;
    using Text = VersionOrder::Text;
    // A missing part weighs as the number 0, so trailing zeros do not count and a text part ranks
    // below the end of the other version.
    static const VersionOrder::Part zero = Number{0};
    if (!l) l = &zero;
    if (!r) r = &zero;
    const auto* ln = std::get_if<Number>(l);
    const auto* rn = std::get_if<Number>(r);
    if (ln && rn) return ln->value <=> rn->value;
    if (ln) return std::weak_ordering::greater;
    if (rn) return std::weak_ordering::less;
    // NFC texts in UTF-8 compare byte by byte in the order of their scalar values.
    return std::get<Text>(*l).value.compare(std::get<Text>(*r).value) <=> 0;
}

}  // namespace

std::vector<VersionOrder::Part> VersionOrder::parts(std::string_view version) {
    Splitter splitter;
    if (isASCII(version)) {
        // In ASCII every character is one byte, but for CR LF, whose two halves are separators anyway.
        for (size_t i = 0; i < version.size(); ++i) splitter.add(version.substr(i, 1));
        return splitter.finish();
    }
    const std::string text =
        Unicode::isValidUTF8(version) ? std::string(version) : Unicode::displayText(version);
    UBreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = breaks ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (ut && U_SUCCESS(status)) ubrk_setUText(breaks, ut, &status);
    if (!ut || U_FAILURE(status)) {
        // Without ICU's rules each scalar stands alone.
        if (ut) utext_close(ut);
        for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(text.data(), i, n, c);
            splitter.add(std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
        return splitter.finish();
    }
    // UText over UTF-8 counts in bytes, so the boundaries index the text directly.
    for (int32_t start = ubrk_first(breaks), end = ubrk_next(breaks); end != UBRK_DONE;
         start = end, end = ubrk_next(breaks))
        splitter.add(std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    utext_close(ut);
    return splitter.finish();
}

std::weak_ordering VersionOrder::compare(std::string_view a, std::string_view b) {
    const auto left = parts(a);
    const auto right = parts(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const auto result = order(i < left.size() ? &left[i] : nullptr, i < right.size() ? &right[i] : nullptr);
        if (result != 0) return result;
    }
    return std::weak_ordering::equivalent;
}

bool VersionOrder::isNewer(std::string_view a, std::string_view than) { return compare(a, than) > 0; }

}  // namespace kiv
