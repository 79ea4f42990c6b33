/*
 * Condenses a clean's report into a history record, decides whether an item falls under an ignore
 * rule, and converts both kinds of record to and from JSON. A maker gathers results one at a time:
 * add updates the totals and appends a detail line, and take closes the record with the failure
 * count. The JSON writers and readers mirror each other, so a key renamed on one side must be
 * renamed on the other.
 */
#include "CleanerCore/History.h"

#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"

#include <variant>

namespace kiv {

HistoryRecord HistoryRecord::fromReport(Area area, std::string title, const CleanReport& report, const Clock& clock) {
    // One pass over a report that may list a million items.
    HistoryRecordMaker maker(area, std::move(title), report.results.size(), clock);
    for (const auto& res : report.results) maker.add(res);
    return maker.take();
}

// The date is read from the clock here, so a record bears the time its maker was built, not the
// time of take. The expected number of results only reserves room; adding more or fewer still
// works.
HistoryRecordMaker::HistoryRecordMaker(Area area, std::string title, std::size_t results, const Clock& clock) {
    record_.date = clock();
    record_.area = area;
    record_.title = std::move(title);
    record_.details.reserve(results);
}

void HistoryRecordMaker::add(const ItemResult& res) {
    static const std::string trashed = "Moved to the Trash", deleted = "Deleted";
    ++results_;
    if (const auto* gone = std::get_if<Removed>(&res.outcome.value())) {
        // Only removed items count here and add bytes; the others still get a detail line, with 0
        // bytes.
        ++record_.itemCount;
        record_.bytes += gone->bytes;
        record_.details.emplace_back(res.item.path, gone->bytes,
                                     res.item.method == RemovalMethod::trash ? trashed : deleted);
        return;
    }
    // Neighbouring items often share an outcome, so its text is built once per run of equal ones:
    // three items in a row skipped for the same reason build it once, while alternating reasons
    // build it each time.
    if (!last_ || !(*last_ == res.outcome)) {
        lastText_ = res.outcome.text();
        last_ = res.outcome;
    }
    record_.details.emplace_back(res.item.path, 0, lastText_);
}

// Call it once, after the last add: the record is moved out and the maker is left without it.
HistoryRecord HistoryRecordMaker::take() {
    // Counted, not listed: a large clean's problems need no copy here.
    record_.failedCount = results_ - record_.itemCount;
    return std::move(record_);
}

// These names are what the JSON holds, so changing one makes rules already written under the old
// name unreadable. ignoreKindFromRawValue must accept the same three.
std::string_view rawValue(IgnoreRule::Kind k) {
    switch (k) {
        case IgnoreRule::Kind::path: return "path";
        case IgnoreRule::Kind::bundleID: return "bundleID";
        case IgnoreRule::Kind::rule: return "rule";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a kind left out.
    return {};
}

std::optional<IgnoreRule::Kind> ignoreKindFromRawValue(std::string_view raw) {
    if (raw == "path") return IgnoreRule::Kind::path;
    if (raw == "bundleID") return IgnoreRule::Kind::bundleID;
    if (raw == "rule") return IgnoreRule::Kind::rule;
    return std::nullopt;
}

// The first matching rule decides, so the order of the rules does not change the answer, and an
// empty list ignores nothing.
bool ignores(const std::vector<IgnoreRule>& rules, const ScanItem& item, const std::optional<std::string>& bundleID) {
    for (const auto& rule : rules) {
        switch (rule.kind) {
            case IgnoreRule::Kind::path:
                // A rule for a folder covers what lies inside it as well as the folder itself.
                if (Paths::isInsideOrEqual(item.path, rule.value)) return true;
                break;
            case IgnoreRule::Kind::bundleID:
                // An item with no bundle ID never matches a rule of this kind. Canonical
                // comparison lets an accented letter match whether it is stored as one code point
                // or as a letter plus a mark.
                if (bundleID && Unicode::canonicallyEqual(*bundleID, rule.value)) return true;
                break;
            case IgnoreRule::Kind::rule:
                if (Unicode::canonicallyEqual(item.ruleID, rule.value)) return true;
                break;
        }
    }
    return false;
}

// Dates travel as plain seconds since 1970, and dateFromJSON below is the inverse.
Json toJSON(Date d) { return secondsSince1970(d); }
Date dateFromJSON(const Json& j) { return dateFromSeconds(json::number(j)); }

Json toJSON(const HistoryDetail& d) { return {{"path", d.path}, {"bytes", d.bytes}, {"outcome", d.outcome}}; }

Json toJSON(const HistoryRecord& r) {
    Json details = Json::array();
    for (const auto& d : r.details) details.push_back(toJSON(d));
    Json j = {{"date", toJSON(r.date)},        {"area", toJSON(r.area)},   {"title", r.title},
              {"itemCount", r.itemCount},      {"bytes", r.bytes},         {"failedCount", r.failedCount},
              {"details", std::move(details)}};
    // A record without an id is written with no "id" key at all rather than null; the reader takes
    // the key as optional to match.
    if (r.id) j["id"] = *r.id;
    return j;
}

Json toJSON(const IgnoreRule& r) {
    Json j = {{"kind", std::string(rawValue(r.kind))}, {"value", r.value}, {"title", r.title}, {"added", toJSON(r.added)}};
    if (r.id) j["id"] = *r.id;
    return j;
}

HistoryDetail historyDetailFromJSON(const Json& j) {
    json::object(j, "a history detail");
    // The values fill the struct by position, so their order must follow its fields.
    return {json::requiredAs(j, "path", json::string), json::requiredAs(j, "bytes", json::int64),
            json::requiredAs(j, "outcome", json::string)};
}

HistoryRecord historyRecordFromJSON(const Json& j) {
    json::object(j, "a history record");
    HistoryRecord r;
    r.id = json::optionalAs(j, "id", json::int64);
    r.date = json::requiredAs(j, "date", dateFromJSON);
    r.area = json::requiredAs(j, "area", areaFromJSON);
    r.title = json::requiredAs(j, "title", json::string);
    r.itemCount = json::requiredAs(j, "itemCount", json::int64);
    r.bytes = json::requiredAs(j, "bytes", json::int64);
    r.failedCount = json::requiredAs(j, "failedCount", json::int64);
    const Json& details = json::array(json::required(j, "details"), "an array of details");
    // Details keep the order of the array, which is the order the results were added in.
    for (const auto& d : details) r.details.push_back(historyDetailFromJSON(d));
    return r;
}

IgnoreRule ignoreRuleFromJSON(const Json& j) {
    json::object(j, "an ignore rule");
    IgnoreRule r;
    r.id = json::optionalAs(j, "id", json::int64);
    // The kind is read back through the same names that rawValue writes.
    r.kind = json::requiredAs(j, "kind", [](const Json& v) { return json::rawValue(v, "Kind", ignoreKindFromRawValue); });
    r.value = json::requiredAs(j, "value", json::string);
    r.title = json::requiredAs(j, "title", json::string);
    r.added = json::requiredAs(j, "added", dateFromJSON);
    return r;
}

}  // namespace kiv
