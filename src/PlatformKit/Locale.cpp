#include "PlatformKit/Locale.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>

namespace kiv::platform {

std::string currentRegionCode() {
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = uloc_getCountry(uloc_getDefault(), country, sizeof country, &status);
    if (U_FAILURE(status) || n <= 0) return "US";
    return std::string(country, static_cast<size_t>(n));
}

namespace {

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// A collator is not safe to share between threads; each thread opens its own once.
UCollator* finderCollator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale reads as en_US_POSIX, whose collation puts every capital before every small
        // letter; it means no preference, so the root order stands in.
        const std::string_view locale = uloc_getDefault();
        UCollator* c = ucol_open(locale == "en_US_POSIX" ? "" : locale.data(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        if (c) {
            ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
            ucol_setAttribute(c, UCOL_STRENGTH, UCOL_TERTIARY, &status);
        }
        return std::unique_ptr<UCollator, CollatorClose>(c);
    }();
    return collator.get();
}

}  // namespace

std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b) {
    UCollator* collator = finderCollator();
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator ? ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                    static_cast<int32_t>(b.size()), &status)
                 : UCOL_EQUAL;
    if (!collator || U_FAILURE(status)) return a <=> b;
    if (r == UCOL_LESS) return std::weak_ordering::less;
    if (r == UCOL_GREATER) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace kiv::platform
