// What the user's locale decides for lists and stores: the region to ask for, and the Finder's
// order of names. ICU's default locale follows the locale environment (LANG and the like).
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace kiv::platform {

// The country of the user's locale ("DE" for de_DE.UTF-8), "US" when the locale names none.
std::string currentRegionCode();

// The Finder's order: the user's locale collation with digits compared as numbers, so "App 2"
// comes before "App 10"; letter case only breaks ties.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace kiv::platform
