// One local Time Machine snapshot of the startup disk, named by its date as tmutil prints it
// (yyyy-MM-dd-HHmmss); that text is also what its deletion is asked with.
#pragma once

#include <optional>
#include <string>

#include "CleanerCore/Date.h"
#include "PlatformKit/TimeZone.h"

namespace kiv {

struct LocalSnapshot {
    std::string date;
    // The date as a moment in the zone given; none when the text is not a real date and time.
    std::optional<Date> when;

    LocalSnapshot(std::string date, const platform::TimeZone& zone);
    LocalSnapshot(std::string date_, std::optional<Date> when_) : date(std::move(date_)), when(when_) {}

    const std::string& id() const { return date; }
    bool operator==(const LocalSnapshot&) const = default;
};

}  // namespace kiv
