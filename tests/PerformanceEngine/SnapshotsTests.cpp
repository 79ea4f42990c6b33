// Local snapshots read from tmutil's listing and deleted through the root tool.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"

namespace kiv {
namespace {

using test::SpeedFixture;

// Each row pairs a wall-clock text with the zone it is read in. 10:15:30 on 1 May gives 1714558530
// in UTC, while New York is then four hours behind, so the same text means a moment 4 × 3600
// seconds later. Fields out of range are refused, not rolled over: 30 February does not become 1
// March, and hour 24, minute 60 and second 60 give no time.
TEST(LocalSnapshots, DatesAreReadStrictlyInTheZoneGiven) {
    auto utc = platform::makeTimeZone("UTC");
    auto newYork = platform::makeTimeZone("America/New_York");
    // The rows below dereference both zones, so a zone that could not be made has to end the test
    // here.
    ASSERT_TRUE(utc && newYork);
    struct Case {
        std::string date;
        // A reference, so the zone must outlive the table; utc and newYork own the zones until the
        // test ends.
        const platform::TimeZone& zone;
        std::optional<double> when;
    } cases[] = {
        {"2024-05-01-101530", *utc, 1714558530},
        {"2024-05-01-101530", *newYork, 1714558530 + 4 * 3600},
        {"2024-02-29-000000", *utc, 1709164800},
        {"2024-13-01-000000", *utc, std::nullopt},
        {"2024-00-10-000000", *utc, std::nullopt},
        {"2024-01-32-000000", *utc, std::nullopt},
        {"2024-02-30-120000", *utc, std::nullopt},
        {"2023-02-29-120000", *utc, std::nullopt},
        {"2024-05-01-240000", *utc, std::nullopt},
        {"2024-05-01-106000", *utc, std::nullopt},
        {"2024-05-01-101560", *utc, std::nullopt},
        // The clocks skip this half hour in New York.
        {"2024-03-10-023000", *newYork, std::nullopt},
        {"2024-03-10-033000", *newYork, 1710055800},
        {"2024-05-01", *utc, std::nullopt},
        {"2024-5-01-101530", *utc, std::nullopt},
    };
    for (const auto& c : cases) {
        LocalSnapshot snapshot(c.date, c.zone);
        // The text is kept even when no time can be read from it.
        EXPECT_EQ(snapshot.date, c.date);
        // Presence is compared before the values, so a date wrongly accepted or refused fails here
        // and neither empty optional is dereferenced below.
        EXPECT_EQ(snapshot.when.has_value(), c.when.has_value()) << c.date << " in " << c.zone.identifier();
        if (snapshot.when && c.when) {
            EXPECT_EQ(secondsSince1970(*snapshot.when), *c.when) << c.date;
        }
    }
}

// The listing is judged line by line and not by the tool's exit status: status 1 with readable
// dates still gives snapshots. Spaces and tabs around a date are trimmed, and only a line that is
// then wholly of the date's shape counts.
TEST(LocalSnapshots, TheListingsDatesNewestFirstWhateverTheStatus) {
    SpeedFixture f;
    std::vector<std::pair<std::string, std::vector<std::string>>> asked;
    auto shell = [&](const std::string& tool, const std::vector<std::string>& arguments) {
        asked.emplace_back(tool, arguments);
        // Three of these lines survive. The heading, the blank line, the date with an x before it,
        // the one with a seventh time digit and the one without a time are dropped.
        return Shell::Output(1, "Snapshot dates for all disks:\n2024-05-01-101530\n \t2024-05-02-080000  \n\n"
                                "2024-13-01-000000\nx2024-05-03-000000\n2024-05-04-0000001\n2024-05-01\r\n");
    };
    auto snapshots = f.engine().localSnapshots(shell);
    // Comparing the whole record also proves that the tool was run once only.
    EXPECT_EQ(asked, (decltype(asked){{"/usr/bin/tmutil", {"listlocalsnapshotdates", "/"}}}));
    // 2024-13-01 has the right shape but no such month, so it stays in the list without a time. It
    // comes first, as it would by its text, so a missing time does not count as the oldest.
    EXPECT_EQ(snapshots, (std::vector<LocalSnapshot>{{"2024-13-01-000000", std::nullopt},
                                                     {"2024-05-02-080000", dateFromSeconds(1714636800)},
                                                     {"2024-05-01-101530", dateFromSeconds(1714558530)}}));
    // When the tool cannot be started, the error text holds no line shaped like a date, so the
    // list is empty and nothing is thrown.
    EXPECT_TRUE(f.engine().localSnapshots([](const std::string&, const std::vector<std::string>&) {
        return Shell::Output(-1, "No such file or directory");
    }).empty());
}

// No text means the snapshot was deleted; otherwise the returned text is the reason it was not.
// Errors thrown by the runner are turned into text as well and do not reach the caller.
TEST(LocalSnapshots, DeletionTexts) {
    const LocalSnapshot snapshot("2024-05-01-101530", std::nullopt);
    struct Case {
        std::string name;
        LocalSnapshot snapshot;
        bool withRunner = true;
        // Left null, the fixture's own answer is used, which the "deleted" row shows to be a
        // success.
        std::function<PrivilegedResponse(const PrivilegedRequest&)> answer;
        std::function<void()> fail;
        std::optional<std::string> text;
        // False where the engine must refuse before it makes a request: for a malformed date or
        // without a runner.
        bool asked = true;
    } cases[] = {
        {"too short", {"2024-05-01", std::nullopt}, true, nullptr, nullptr, "That is not a snapshot date.", false},
        {"no runner", snapshot, false, nullptr, nullptr, "Administrator rights are needed.", false},
        {"deleted", snapshot, true, nullptr, nullptr, std::nullopt},
        {"no result", snapshot, true, [](const PrivilegedRequest&) { return PrivilegedResponse(); }, nullptr,
         "The administrator tool gave no answer."},
        {"not deleted, no message", snapshot, true,
         [](const PrivilegedRequest&) { return PrivilegedResponse({{0, false, 0, ""}}); }, nullptr,
         "The snapshot was not deleted."},
        {"not deleted", snapshot, true,
         [](const PrivilegedRequest&) {
             // A message from the root tool is handed on word for word; the general sentence in
             // the row above stands in only when the message is empty.
             return PrivilegedResponse({{0, false, 0, "This Mac's macOS no longer has this task."}});
         },
         nullptr, "This Mac's macOS no longer has this task."},
        {"prompt dismissed", snapshot, true, nullptr, [] { throw PrivilegedError::cancelled(); },
         "The administrator password was not entered."},
        {"another error", snapshot, true, nullptr, [] { throw std::runtime_error("The pipe broke."); }, "The pipe broke."},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the recorded requests of one case out of the next.
        SpeedFixture f;
        f.administrator->answer = c.answer;
        f.administrator->fail = c.fail;
        EXPECT_EQ(f.engine(c.withRunner).deleteSnapshot(c.snapshot, 1501), c.text) << c.name;
        if (!c.asked) {
            EXPECT_TRUE(f.administrator->requests.empty()) << c.name;
            continue;
        }
        // Guards the element access below, since indexing an empty vector is undefined.
        ASSERT_EQ(f.administrator->requests.size(), 1u) << c.name;
        // The user id given to deleteSnapshot and the date text, not a parsed time, are what the
        // request carries.
        EXPECT_EQ(f.administrator->requests[0],
                  PrivilegedRequest(1501, {PrivilegedOperation::DeleteLocalSnapshot{c.snapshot.date}}));
        EXPECT_EQ(f.administrator->prompts[0], PerformanceEngine::snapshotPrompt);
    }
}

}  // namespace
}  // namespace kiv
