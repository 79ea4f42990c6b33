// The order in which the Finder sorts names: the current locale's collation, case ignored, digits
// compared as numbers ("App 9" before "App 10"). Here it is ICU's collator for the default locale.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace kiv::platform {

class NameOrder {
public:
    NameOrder();  // for the process's default locale
    explicit NameOrder(const char* locale);
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
    // Bytes that compare (as unsigned bytes) in the order compare() gives: made once per name, so a
    // long list sorts by plain byte comparison.
    std::string sortKey(std::string_view name) const;

private:
    UCollator* collator_ = nullptr;  // none when ICU has no collator: code points then
};

}  // namespace kiv::platform
