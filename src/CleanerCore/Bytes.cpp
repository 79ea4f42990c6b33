/*
 * Turns a byte count into text in one pass: scale down by the base, round to the unit's digits,
 * then trim. Both public functions share this path and differ only in the base, 1000 or 1024,
 * which also decides where plain bytes end and kilobytes begin.
 */
#include "CleanerCore/Bytes.h"

#include <cmath>
#include <cstdio>

namespace kiv::Bytes {

namespace {

// As the platform's byte-count formatter shows them: whole kilobytes, one fraction digit for
// megabytes, two from gigabytes up, trailing zeros dropped.
std::string format(std::int64_t bytes, double base) {
    if (bytes <= 0) return "0 KB";
    if (static_cast<double>(bytes) < base) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr int digits[] = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / base;
    int unit = 0;
    while (value >= base && unit < 5) {
        value /= base;
        ++unit;
    }
    for (;;) {
        double scale = std::pow(10.0, digits[unit]);
        double rounded = std::round(value * scale) / scale;
        // Rounding can reach the next unit: 999,999 bytes at base 1000 is 999.999 KB, which rounds
        // to 1000, so the loop goes round again with 0.999999 MB and gives "1 MB".
        if (rounded >= base && unit < 5) {
            value /= base;
            ++unit;
            continue;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", digits[unit], rounded);
        std::string text(buf);
        // Only a fraction may lose zeros; without this test "100" would shrink to "1".
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
        return text + " " + units[unit];
    }
}

}  // namespace

std::string string(std::int64_t bytes) { return format(bytes, 1000.0); }
std::string memory(std::int64_t bytes) { return format(bytes, 1024.0); }

}  // namespace kiv::Bytes
