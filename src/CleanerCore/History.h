// What outlives a scan: the history of cleans and the user's ignore list, with their JSON forms,
// the derivation of a history record from a clean report, and the store interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/ScanItem.h"

namespace kiv {

struct HistoryDetail {
    std::string path;
    std::int64_t bytes = 0;
    std::string outcome;
    bool operator==(const HistoryDetail&) const = default;
};

struct HistoryRecord {
    std::optional<std::int64_t> id;
    Date date;
    Area area = Area::cleanup;
    std::string title;
    std::int64_t itemCount = 0;
    std::int64_t bytes = 0;
    std::int64_t failedCount = 0;
    std::vector<HistoryDetail> details;

    // The record of a clean, dated now (or by the given clock).
    static HistoryRecord fromReport(Area area, std::string title, const CleanReport& report,
                                    const Clock& clock = systemClock());
    bool operator==(const HistoryRecord&) const = default;
};

// Makes the record of a clean one result at a time, in report order, so that a pass over a large
// report can do other work beside it. fromReport is one such pass.
class HistoryRecordMaker {
public:
    HistoryRecordMaker(Area area, std::string title, std::size_t results, const Clock& clock = systemClock());
    void add(const ItemResult& result);
    HistoryRecord take();

private:
    HistoryRecord record_;
    // A run of problems mostly shares one reason, so each outcome text is made once and copied.
    std::optional<ItemOutcome> last_;
    std::string lastText_;
    std::int64_t results_ = 0;
};

struct IgnoreRule {
    enum class Kind { path, bundleID, rule };

    std::optional<std::int64_t> id;
    Kind kind = Kind::path;
    std::string value;
    std::string title;
    Date added;

    bool operator==(const IgnoreRule&) const = default;
};

std::string_view rawValue(IgnoreRule::Kind k);
std::optional<IgnoreRule::Kind> ignoreKindFromRawValue(std::string_view raw);

// Whether some rule of the list leaves the item out; bundleID is the app the engine attributes it to.
bool ignores(const std::vector<IgnoreRule>& rules, const ScanItem& item,
             const std::optional<std::string>& bundleID = std::nullopt);

Json toJSON(const HistoryDetail& d);
Json toJSON(const HistoryRecord& r);
Json toJSON(const IgnoreRule& r);
HistoryDetail historyDetailFromJSON(const Json& j);
HistoryRecord historyRecordFromJSON(const Json& j);
IgnoreRule ignoreRuleFromJSON(const Json& j);
// Dates are written as seconds since 1970.
Json toJSON(Date d);
Date dateFromJSON(const Json& j);

// The store interfaces; the app's database implements them. Every operation may throw.
class HistoryStoring {
public:
    virtual ~HistoryStoring() = default;
    virtual void append(const HistoryRecord& record) = 0;
    virtual std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t limit) = 0;
    virtual void clear() = 0;
};

class IgnoreListStoring {
public:
    virtual ~IgnoreListStoring() = default;
    virtual std::vector<IgnoreRule> ignoreRules() = 0;
    virtual void addIgnoreRule(const IgnoreRule& rule) = 0;
    virtual void removeIgnoreRule(std::int64_t id) = 0;
};

}  // namespace kiv
