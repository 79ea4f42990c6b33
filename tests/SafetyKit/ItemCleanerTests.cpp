#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "SafetyKit/ItemCleaner.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::exists;
using test::writeFile;

// Records every request and answers as the root tool would, or as the test says.
class FakeRunner : public PrivilegedRunning {
public:
    std::function<PrivilegedResponse(const PrivilegedRequest&)> answer = [](const PrivilegedRequest& r) {
        PrivilegedResponse out;
        out.results.resize(r.operations.size());
        for (size_t i = 0; i < out.results.size(); ++i) {
            out.results[i].index = static_cast<std::int64_t>(i);
            out.results[i].ok = true;
        }
        return out;
    };
    std::vector<PrivilegedRequest> requests;
    std::vector<std::string> prompts;

    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        requests.push_back(request);
        prompts.push_back(prompt);
        return answer(request);
    }
};

struct Fixture {
    test::TempDir t{"kiv-cleaner"};
    std::string root = t.path();
    std::string home = root + "/Users/ann";
    std::string caches = home + "/Library/Caches";
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::vector<ScanProgress> progress;

    Fixture() { test::makeDirs(caches); }
    std::shared_ptr<RemovalGate> gate(bool dryRun = false) const {
        return std::make_shared<RemovalGate>(ProtectedPaths(Locations(home, root, 501), {}, {}), dryRun, nullptr,
                                             std::make_shared<platform::FakeTrash>());
    }
    ItemCleaner cleaner(bool dryRun = false, bool withRunner = true) const {
        return ItemCleaner(gate(dryRun), withRunner ? runner : nullptr, 501);
    }
    ScanItem userItem(const std::string& name, std::int64_t bytes = 10) {
        writeFile(caches + "/" + name, "x");
        return ScanItem(caches + "/" + name, std::nullopt, std::nullopt, bytes, SafetyLevel::safe,
                        RemovalMethod::delete_, Privilege::user, "rule", caches, "junk");
    }
    ScanItem adminItem(const std::string& path, std::int64_t bytes = 20,
                       std::optional<FileIdentity> identity = FileIdentity{7, 8, std::nullopt}) {
        return ScanItem(path, std::nullopt, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::delete_,
                        Privilege::admin, "rule", root, "junk", identity);
    }
    CleanReport clean(const ItemCleaner& c, const std::vector<ScanItem>& items, bool cancelled = false) {
        CancellationFlag flag;
        if (cancelled) flag.cancel();
        return c.clean(items, "Kiv Tidewell wants to clean.", [this](const ScanProgress& p) { progress.push_back(p); }, flag);
    }
};

ScanItem locked(ScanItem item) {
    item.flags.rawValue |= ItemFlags::locked;
    return item;
}

std::vector<ItemOutcome> outcomes(const CleanReport& r) {
    std::vector<ItemOutcome> out;
    for (const auto& x : r.results) out.push_back(x.outcome);
    return out;
}

TEST(ItemCleaner, AnEmptyListGivesOneDoneReport) {
    Fixture f;
    auto report = f.clean(f.cleaner(), {});
    EXPECT_TRUE(report.results.empty());
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(f.progress, (std::vector<ScanProgress>{{"Done", std::nullopt, 1.0, 0, 0}}));
    EXPECT_TRUE(f.runner->requests.empty());
}

TEST(ItemCleaner, OrderOfResultsAndProgress) {
    Fixture f;
    auto a = f.userItem("a", 10), b = f.userItem("b", 15);
    auto lockedAdmin = locked(f.adminItem(f.root + "/Library/Caches/x"));
    auto shallow = f.adminItem(f.home);  // two levels below the root
    auto sent = f.adminItem(f.root + "/Library/Caches/com.example/db", 30);
    auto report = f.clean(f.cleaner(), {sent, a, lockedAdmin, shallow, b});
    ASSERT_EQ(report.results.size(), 5u);
    EXPECT_EQ(report.results[0].item, lockedAdmin);
    EXPECT_EQ(report.results[1].item, a);
    EXPECT_EQ(report.results[2].item, b);
    EXPECT_EQ(report.results[3].item, shallow);
    EXPECT_EQ(report.results[4].item, sent);
    EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{ItemOutcome::skipped("It is locked."), ItemOutcome::removed(10),
                                                          ItemOutcome::removed(15), ItemOutcome::skipped("It is a top-level folder."),
                                                          ItemOutcome::removed(30)}));
    EXPECT_FALSE(exists(a.path));
    ASSERT_EQ(f.runner->requests.size(), 1u);
    EXPECT_EQ(f.runner->requests[0], PrivilegedRequest(501, {PrivilegedOperation::Remove{sent.path, 7, 8, RemovalMethod::delete_}}));
    EXPECT_EQ(f.runner->prompts[0], "Kiv Tidewell wants to clean.");
    // Four items besides the locked one: 0, 1/4, 2/4, then done.
    EXPECT_EQ(f.progress, (std::vector<ScanProgress>{
                              {"Removing", std::string("a"), 0.0, 0, 0},
                              {"Removing", std::string("b"), 0.25, 1, 10},
                              {"Waiting for the administrator password", std::nullopt, 0.5, 2, 25},
                              {"Done", std::nullopt, 1.0, 3, 55},
                          }));
}

// Several items at once: the same outcomes in the same order as one at a time, every refusal of
// the gate still made (a link, outside the anchor, changed since the scan, already gone), nothing
// reached through a link, and a set flag still stops before anything goes.
TEST(ItemCleaner, SeveralAtOnceGiveWhatOneAtATimeGives) {
    const auto fill = [](Fixture& f) {
        std::vector<ScanItem> items;
        test::makeDirs(f.root + "/elsewhere");
        writeFile(f.root + "/elsewhere/keep", "k");
        for (int i = 0; i < 24; ++i) {
            const std::string name = "tree" + std::to_string(i);
            for (int n = 0; n < 30; ++n) writeFile(f.caches + "/" + name + "/sub/" + std::to_string(n), "x");
            items.emplace_back(f.caches + "/" + name, std::nullopt, std::nullopt, 100 + i, SafetyLevel::safe,
                               RemovalMethod::delete_, Privilege::user, "rule", f.caches, "junk");
            if (i % 6 == 0) items.push_back(f.userItem("file" + std::to_string(i), 7));
        }
        EXPECT_EQ(::symlink((f.root + "/elsewhere").c_str(), (f.caches + "/link").c_str()), 0);
        items.emplace_back(f.caches + "/link", std::nullopt, std::nullopt, 1, SafetyLevel::safe, RemovalMethod::delete_,
                           Privilege::user, "rule", f.caches, "junk");
        items.emplace_back(f.root + "/elsewhere", std::nullopt, std::nullopt, 1, SafetyLevel::safe,
                           RemovalMethod::delete_, Privilege::user, "rule", f.caches, "junk");
        auto swapped = f.userItem("swapped", 3);
        swapped.identity = FileIdentity{1, 2, std::nullopt};
        items.push_back(swapped);
        auto gone = f.userItem("gone", 3);
        ::unlink(gone.path.c_str());
        items.push_back(gone);
        return items;
    };
    Fixture one, several;
    const auto oneItems = fill(one), severalItems = fill(several);
    const CancellationFlag flag;
    const auto expected = one.cleaner().clean(oneItems, "", nullptr, flag);
    const auto report = several.cleaner().clean(severalItems, "", [&](const ScanProgress& p) { several.progress.push_back(p); },
                                                flag, 4);
    EXPECT_FALSE(report.cancelled);
    ASSERT_EQ(report.results.size(), severalItems.size());
    for (size_t i = 0; i < severalItems.size(); ++i) EXPECT_EQ(report.results[i].item, severalItems[i]);
    const auto got = outcomes(report);
    EXPECT_EQ(got, outcomes(expected));
    EXPECT_EQ(report.freedBytes(), expected.freedBytes());
    EXPECT_EQ(std::count(got.begin(), got.end(), ItemOutcome::skipped("It is a link to somewhere else.")), 1);
    auto left = SafeFileSystem::names(SafeFileSystem::openFolder(several.caches).fd.get());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"link", "swapped"}));
    EXPECT_EQ(test::readFile(several.root + "/elsewhere/keep"), "k");
    // Each item is told once, and the count only rises.
    std::vector<std::int64_t> counts;
    for (const auto& p : several.progress)
        if (p.phase == "Removing") counts.push_back(p.itemsFound);
    ASSERT_EQ(counts.size(), severalItems.size());
    for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], static_cast<std::int64_t>(i));

    Fixture stopped;
    const auto stoppedItems = fill(stopped);
    CancellationFlag set;
    set.cancel();
    const auto none = stopped.cleaner().clean(stoppedItems, "", nullptr, set, 4);
    EXPECT_TRUE(none.cancelled);
    EXPECT_TRUE(none.results.empty());
    EXPECT_TRUE(exists(stopped.caches + "/tree0/sub/0"));
}

TEST(ItemCleaner, CancellationStopsBeforeUserItemsOnly) {
    Fixture f;
    auto a = f.userItem("a");
    auto l = locked(f.userItem("l"));
    auto admin = f.adminItem(f.root + "/Library/Caches/com.example/db");
    auto report = f.clean(f.cleaner(), {a, l, admin}, /*cancelled=*/true);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{ItemOutcome::skipped("It is locked.")}));
    EXPECT_TRUE(exists(a.path));
    EXPECT_TRUE(f.runner->requests.empty());
    // Only administrator items: the batch runs as usual.
    auto adminOnly = f.clean(f.cleaner(), {admin}, true);
    EXPECT_FALSE(adminOnly.cancelled);
    EXPECT_EQ(f.runner->requests.size(), 1u);
}

TEST(ItemCleaner, AdministratorItemsThatCannotBeSent) {
    Fixture f;
    auto noIdentity = f.adminItem(f.root + "/Library/Caches/com.example/a", 5, std::nullopt);
    auto protectedItem = f.adminItem(f.root + "/Library/Caches/com.apple.x/a", 5);
    auto report = f.clean(f.cleaner(), {noIdentity, protectedItem});
    EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{ItemOutcome::skipped("It changed since the scan."),
                                                          ItemOutcome::skipped("This belongs to macOS or one of Apple's apps.")}));
    EXPECT_TRUE(f.runner->requests.empty());

    auto ok = f.adminItem(f.root + "/Library/Caches/com.example/b", 12);
    auto withoutRunner = f.clean(f.cleaner(true, false), {ok});
    EXPECT_EQ(outcomes(withoutRunner), (std::vector<ItemOutcome>{ItemOutcome::skipped("Administrator rights are needed.")}));
    auto dryRun = f.clean(f.cleaner(true, true), {ok});
    EXPECT_EQ(outcomes(dryRun), (std::vector<ItemOutcome>{ItemOutcome::removed(12)}));
    EXPECT_TRUE(f.runner->requests.empty());
}

TEST(ItemCleaner, AnswersAreMatchedByIndex) {
    Fixture f;
    std::vector<ScanItem> items;
    for (int i = 0; i < 5; ++i) items.push_back(f.adminItem(f.root + "/Library/Caches/com.example/" + std::to_string(i), i == 1 ? 0 : 100));
    f.runner->answer = [](const PrivilegedRequest&) {
        return PrivilegedResponse({
            PrivilegedResult(3, false, 0, "It is in use."),
            PrivilegedResult(1, true, 4096, ""),  // scan-time size 0: the tool's size counts
            PrivilegedResult(0, true, 1, ""),
            PrivilegedResult(0, false, 0, "a second answer for 0 does not count"),
            PrivilegedResult(9, true, 1, ""),  // no such item
            // nothing for 2 and 4
        });
    };
    auto report = f.clean(f.cleaner(), items);
    EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{ItemOutcome::removed(100), ItemOutcome::removed(4096),
                                                          ItemOutcome::failed("No answer for this item."),
                                                          ItemOutcome::failed("It is in use."),
                                                          ItemOutcome::failed("No answer for this item.")}));
}

TEST(ItemCleaner, EverySentItemEndsOnceWhenTheRunnerFails) {
    struct Case {
        std::function<void()> raise;
        ItemOutcome outcome;
    } cases[] = {
        {[] { throw PrivilegedError::cancelled(); }, ItemOutcome::skipped("The administrator password was not entered.")},
        {[] { throw PrivilegedError::failed(72, "checked"); }, ItemOutcome::failed(PrivilegedError::failed(72, "checked").errorDescription())},
        {[] { throw PrivilegedError::badResponse(); }, ItemOutcome::failed(PrivilegedError::badResponse().errorDescription())},
        {[] { throw std::runtime_error("broken pipe"); }, ItemOutcome::failed("broken pipe")},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.runner->answer = [&](const PrivilegedRequest&) -> PrivilegedResponse {
            c.raise();
            return {};
        };
        auto a = f.adminItem(f.root + "/Library/Caches/com.example/a");
        auto b = f.adminItem(f.root + "/Library/Caches/com.example/b");
        auto report = f.clean(f.cleaner(), {a, b});
        EXPECT_FALSE(report.cancelled);
        EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{c.outcome, c.outcome}));
    }
}

TEST(ItemCleaner, DeviceAndInodeKeepAllTheirBits) {
    Fixture f;
    FileIdentity big{std::int64_t(0x8123456789ABCDEFULL), 0xFEDCBA9876543210ULL, std::nullopt};
    auto item = f.adminItem(f.root + "/Library/Caches/com.example/a", 1, big);
    f.clean(f.cleaner(), {item});
    ASSERT_EQ(f.runner->requests.size(), 1u);
    auto op = f.runner->requests[0].operations[0].get<PrivilegedOperation::Remove>();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->device, big.device);
    EXPECT_EQ(op->inode, big.inode);
    // And through the text that reaches the root tool.
    auto decoded = PrivilegedCodec::requestFromJSON(PrivilegedCodec::json(f.runner->requests[0]));
    EXPECT_EQ(decoded, f.runner->requests[0]);
}

}  // namespace
}  // namespace kiv
