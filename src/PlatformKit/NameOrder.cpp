#include "PlatformKit/NameOrder.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uloc.h>

#include <string_view>

namespace kiv::platform {

namespace {
// ICU maps the C and POSIX locales to en_US_POSIX, whose collation orders all capitals before
// small letters like byte values do. A process without a real locale sorts by the root rules.
const char* defaultLocale() {
    const char* locale = uloc_getDefault();
    return std::string_view(locale).ends_with("_POSIX") ? "" : locale;
}
}  // namespace

NameOrder::NameOrder() : NameOrder(defaultLocale()) {}

NameOrder::NameOrder(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        collator_ = nullptr;
        return;
    }
    // Secondary strength tells accents apart but not case.
    ucol_setStrength(collator_, UCOL_SECONDARY);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

NameOrder::~NameOrder() {
    if (collator_) ucol_close(collator_);
}

int NameOrder::compare(std::string_view a, std::string_view b) const {
    if (collator_) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    return a.compare(b);
}

std::string NameOrder::sortKey(std::string_view name) const {
    if (!collator_) return std::string(name);
    std::string key;
    // The key is made piece by piece straight from the UTF-8, with no UTF-16 copy of the name.
    UCharIterator it;
    uiter_setUTF8(&it, name.data(), static_cast<int32_t>(name.size()));
    uint32_t state[2] = {0, 0};
    std::uint8_t buffer[64];
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucol_nextSortKeyPart(collator_, &it, state, buffer, sizeof buffer, &status);
        if (U_FAILURE(status)) return std::string(name);
        key.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        if (n < static_cast<int32_t>(sizeof buffer)) return key;
    }
}

}  // namespace kiv::platform
