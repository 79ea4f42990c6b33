// The Mac's health at a glance: up to nine checks with a level, a score and a weight, one weighted
// score, a letter grade and the recommendations, most urgent first. A calculation over values that
// reads nothing and keeps no state; only the malware check's relative date looks at a clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/ScanItem.h"
#include "HealthEngine/HealthInputs.h"
#include "PlatformKit/RelativeDateFormatter.h"

namespace kiv {

enum class HealthLevel : int { good = 0, fair = 1, poor = 2 };
std::optional<HealthLevel> healthLevelFromRawValue(int raw);

// What a recommendation's button does; the screens carry it out.
class HealthAction {
public:
    struct Open {
        Area area;
        bool operator==(const Open&) const = default;
    };
    struct FullDiskAccess {
        bool operator==(const FullDiskAccess&) const = default;
    };
    struct SoftwareUpdate {
        bool operator==(const SoftwareUpdate&) const = default;
    };
    using Value = std::variant<Open, FullDiskAccess, SoftwareUpdate>;

    HealthAction(Open o) : value_(o) {}
    HealthAction(FullDiskAccess f) : value_(f) {}
    HealthAction(SoftwareUpdate s) : value_(s) {}
    static HealthAction open(Area area) { return Open{area}; }
    static HealthAction fullDiskAccess() { return FullDiskAccess{}; }
    static HealthAction softwareUpdate() { return SoftwareUpdate{}; }

    // The area an open action names; none for the other two.
    std::optional<Area> openedArea() const;
    const Value& value() const { return value_; }
    bool operator==(const HealthAction&) const = default;

private:
    Value value_;
};

struct HealthCheck {
    std::string id;
    std::string title;
    std::string detail;
    HealthLevel level = HealthLevel::good;
    std::string symbol;
    int score = 0;
    int weight = 0;
    bool operator==(const HealthCheck&) const = default;
};

struct Recommendation {
    std::string id;
    std::string title;
    std::string detail;
    std::optional<HealthAction> action;
    std::optional<std::string> button;  // present exactly when the action is
    int priority = 0;
    bool operator==(const Recommendation&) const = default;
};

enum class HealthGrade { a, b, c, d, e };

namespace healthgrade {
inline constexpr HealthGrade allCases[] = {HealthGrade::a, HealthGrade::b, HealthGrade::c, HealthGrade::d,
                                           HealthGrade::e};
std::string_view rawValue(HealthGrade g);
std::string_view title(HealthGrade g);
// Exactly the five capital letters.
std::optional<HealthGrade> fromRawValue(std::string_view raw);
}  // namespace healthgrade

struct HealthReport {
    HealthGrade grade = HealthGrade::a;
    int score = 100;
    std::vector<HealthCheck> checks;                 // in the fixed order of the checks
    std::vector<Recommendation> recommendations;     // by priority, ties in the order of the checks

    std::optional<Recommendation> todaysRecommendation() const;
    bool operator==(const HealthReport&) const = default;
};

namespace HealthEngine {
// `now` judges the age of the last Smart Scan only. The malware check's "checked ..." phrase is
// measured against the system clock in the current locale.
HealthReport report(const HealthInputs& inputs, Date now);
// The same with the phrase's formatter and clock handed in.
HealthReport report(const HealthInputs& inputs, Date now, const platform::RelativeDateFormatter& relativeDates,
                    const Clock& clock);
}  // namespace HealthEngine

}  // namespace kiv
