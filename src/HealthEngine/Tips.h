// The ten built-in tips for keeping a Mac fast, one for each calendar day in turn.
#pragma once

#include <array>
#include <string>

#include "CleanerCore/Date.h"
#include "PlatformKit/Calendar.h"

namespace kiv::Tips {

struct Tip {
    int id = 0;  // its place in all()
    std::string title;
    std::string text;
    bool operator==(const Tip&) const = default;
};

const std::array<Tip, 10>& all();

// Consecutive days give consecutive tips; a calendar that cannot place the day gives the first.
const Tip& ofTheDay(Date date, const platform::Calendar& calendar);

}  // namespace kiv::Tips

template <>
struct std::hash<kiv::Tips::Tip> {
    std::size_t operator()(const kiv::Tips::Tip& t) const noexcept;
};
