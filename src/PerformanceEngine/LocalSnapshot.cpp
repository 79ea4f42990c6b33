/*
 * Turns a snapshot's date text into a moment by its fixed digit positions.
 */
#include "PerformanceEngine/LocalSnapshot.h"

#include "PrivilegedProtocol/PrivilegedArguments.h"

namespace kiv {

namespace {

int number(std::string_view text, size_t at, size_t length) {
    int n = 0;
    for (size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

}  // namespace

LocalSnapshot::LocalSnapshot(std::string date_, const platform::TimeZone& zone) : date(std::move(date_)) {
    // Must come before the slicing, since number() checks neither length nor digits. The digits
    // 142530 from offset 11 become 14, 25 and 30.
    if (!PrivilegedArguments::isValidSnapshotDate(date)) return;
    when = zone.moment(number(date, 0, 4), number(date, 5, 2), number(date, 8, 2), number(date, 11, 2),
                       number(date, 13, 2), number(date, 15, 2));
}

}  // namespace kiv
