// Points in time as the records carry them: seconds since 1970 in a double, so that a date written
// to JSON as a number reads back equal.
#pragma once

#include <chrono>
#include <functional>

namespace kiv {

using Seconds = std::chrono::duration<double>;
using Date = std::chrono::time_point<std::chrono::system_clock, Seconds>;

// Anything timed takes one of these, so tests can move time by hand.
using Clock = std::function<Date()>;

inline Date now() { return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now()); }
inline Clock systemClock() { return [] { return now(); }; }

inline double secondsSince1970(Date d) { return d.time_since_epoch().count(); }
inline Date dateFromSeconds(double s) { return Date(Seconds(s)); }

}  // namespace kiv
