// The one ordering of version strings. Every "is this newer" of the update finder and the installer
// goes through it, so that an installed version, a store version, a feed's releases and a minimum
// system version are all weighed alike. Vendors write versions in every shape (2.10.1, 5.0b3,
// 1.2 (345), 2024.1 RC2), so any text is accepted: it is cut into number and text parts, numbers
// compare by value, text parts alphabetically, and a text part ranks below any number and below the
// end of the other version, so that 2.0b1 comes before 2.0.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiv {

class VersionOrder {
public:
    // A run of number characters, by value: the first 18 characters when they are all ASCII digits,
    // else 0 (other scripts' digits, fractions and the like count, as 0).
    struct Number {
        std::int64_t value = 0;
        bool operator==(const Number&) const = default;
    };
    // A run of letters, lower-cased and in NFC, so that equal parts are equal texts.
    struct Text {
        std::string value;
        bool operator==(const Text&) const = default;
    };
    using Part = std::variant<Number, Text>;

    VersionOrder() = delete;

    // less when a is older than b, equivalent when they are equal in this order, greater when a is
    // newer.
    static std::weak_ordering compare(std::string_view a, std::string_view b);
    // Strictly newer: equal versions are not.
    static bool isNewer(std::string_view a, std::string_view than);

    // The parts of a version, split at user-perceived characters: numbers, letters, and everything
    // else as a separator that is dropped.
    static std::vector<Part> parts(std::string_view version);
};

}  // namespace kiv
