/*
 * Removes a selection of items and reports an outcome for each one handled. clean sorts them into
 * locked, user and administrator items, sends user items through the gate one at a time or in
 * parallel, then hands the rest to administratorBatch for a single privileged request. The report
 * follows that order: locked items, user items, administrator items. Cancellation is looked at
 * before each user item; one that was not started has no entry in the report, and the
 * administrator step is then left out.
 */
#include "SafetyKit/ItemCleaner.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "CleanerCore/BlockingIO.h"
#include "PrivilegedProtocol/PrivilegedError.h"

namespace kiv {

ItemCleaner::ItemCleaner(std::shared_ptr<const RemovalGate> gate, std::shared_ptr<PrivilegedRunning> privileged,
                         std::uint32_t userID)
    : gate_(std::move(gate)), privileged_(std::move(privileged)), userID_(userID) {}

CleanReport ItemCleaner::clean(ItemsToClean items, const std::string& adminPrompt,
                               const ProgressCallback& progress, const CancellationFlag& cancel, int jobs) const {
    CleanReport report;
    // Pointers, not copies: the items behind them must stay in place until the report is complete.
    std::vector<const ScanItem*> userItems, adminItems;
    for (const auto& item : items) {
        if (item.isLocked())
            report.results.push_back({item, ItemOutcome::skipped(lockedText)});
        else if (item.privilege == Privilege::user)
            userItems.push_back(&item);
        else
            adminItems.push_back(&item);
    }
    // Locked items do not count, and the floor of 1 avoids dividing by zero when nothing else is
    // left. With 1 locked, 3 user and 1 administrator item the total is 4, and the password step
    // reports 3/4.
    const double total = static_cast<double>(std::max<size_t>(userItems.size() + adminItems.size(), 1));
    auto tell = [&](std::string phase, std::optional<std::string> detail, double fraction, std::int64_t count,
                    std::int64_t bytes) {
        if (progress) progress(ScanProgress{std::move(phase), std::move(detail), fraction, count, bytes});
    };

    std::atomic<std::int64_t> freed{0};
    std::atomic<bool> stopped{false};
    // One slot per user item. Parallel calls write only their own slot, so the vector needs no
    // lock but must not be resized meanwhile. A slot still empty afterwards marks an item that was
    // never started.
    std::vector<std::optional<ItemOutcome>> outcomes(userItems.size());
    const auto removeOne = [&](size_t i) {
        GateResult result = gate_->remove(RemovalRequest(*userItems[i]), &cancel);
        if (auto r = result.asRemoved()) freed += r->bytes;
        // A dry run's would-be bytes count as well, so its progress shows a growing figure too.
        if (auto w = result.asWouldRemove()) freed += w->bytes;
        outcomes[i] = result.outcome();
    };
    if (jobs > 1) {
        // Items are separate entries, so their removals share nothing but the gate, which keeps no
        // state of a removal; each still goes through it whole.
        std::atomic<size_t> started{0};
        std::mutex telling;
        BlockingIO::forEach(userItems.size(), jobs, [&](size_t i) {
            if (cancel.isCancelled()) {
                stopped = true;
                return;
            }
            {
                // Counting and reporting happen under one lock, so progress calls never overlap
                // here and their fraction never falls. The number is how many items started before
                // this one, not its index. The removal stays outside the lock, or items would go
                // one after another.
                std::lock_guard lock(telling);
                const size_t n = started++;
                tell("Removing", userItems[i]->title, static_cast<double>(n) / total, static_cast<std::int64_t>(n), freed);
            }
            removeOne(i);
        });
    } else {
        for (size_t i = 0; i < userItems.size(); ++i) {
            if (cancel.isCancelled()) {
                stopped = true;
                break;
            }
            tell("Removing", userItems[i]->title, static_cast<double>(i) / total, static_cast<std::int64_t>(i), freed);
            BlockingIO::run([&] { removeOne(i); });
        }
    }
    // Walking the slots by index restores the items' order, whichever removal finished first.
    for (size_t i = 0; i < userItems.size(); ++i)
        if (outcomes[i]) report.results.push_back({*userItems[i], std::move(*outcomes[i])});

    if (!stopped && !adminItems.empty()) {
        tell("Waiting for the administrator password", std::nullopt, static_cast<double>(userItems.size()) / total,
             static_cast<std::int64_t>(userItems.size()), freed);
        for (auto& r : administratorBatch(adminItems, adminPrompt)) report.results.push_back(std::move(r));
    }
    report.cancelled = stopped;
    tell("Done", std::nullopt, 1.0, report.removedCount(), report.freedBytes());
    return report;
}

std::vector<ItemResult> ItemCleaner::administratorBatch(ItemsToClean items,
                                                        const std::string& adminPrompt) const {
    std::vector<ItemResult> results;
    std::vector<PrivilegedOperation> operations;
    // Grows in step with operations: sent[k] is the item of operation k. If the second of four
    // items is refused, the third becomes operation 1, so answers must be looked up through sent,
    // not through items.
    std::vector<const ScanItem*> sent;
    for (const auto& item : items) {
        if (auto refusal = gate_->checkShape(RemovalRequest(item))) {
            results.push_back({item, ItemOutcome::skipped(refusal->text())});
        } else if (!item.identity) {
            results.push_back({item, ItemOutcome::skipped(changedText)});
        } else {
            // Device and inode travel with all their 64 bits, as the scan read them.
            operations.emplace_back(
                PrivilegedOperation::Remove{item.path, item.identity->device, item.identity->inode, item.method});
            sent.push_back(&item);
        }
    }
    // With nothing to send, no password is asked for.
    if (operations.empty()) return results;

    // Gives one outcome to all sent items, after the refusals already in results, and returns a
    // copy of the whole list.
    auto everySent = [&](const ItemOutcome& outcome) {
        for (const ScanItem* item : sent) results.push_back({*item, outcome});
        return results;
    };
    // Tested before the dry run, so a dry run without a runner reports these items as skipped, not
    // removed.
    if (!privileged_) return everySent(ItemOutcome::skipped(needsAdministratorText));
    if (gate_->dryRun()) {
        // Nothing is sent; the scanned size stands in for the freed bytes, with a negative size
        // counted as 0.
        for (const ScanItem* item : sent)
            results.push_back({*item, ItemOutcome::removed(std::max<std::int64_t>(item->bytes, 0))});
        return results;
    }

    PrivilegedResponse answer;
    try {
        answer = privileged_->run(PrivilegedRequest(userID_, std::move(operations)), adminPrompt);
    } catch (const PrivilegedError& e) {
        // A cancelled request is the user's choice and counts as skipped; other errors count as
        // failed. Catching everything here keeps clean from throwing. The operations have been
        // moved away by now, so the outcomes rest on sent alone.
        if (e.kind() == PrivilegedError::Case::cancelled) return everySent(ItemOutcome::skipped(e.errorDescription()));
        return everySent(ItemOutcome::failed(e.errorDescription()));
    } catch (const std::exception& e) {
        return everySent(ItemOutcome::failed(e.what()));
    } catch (...) {
        return everySent(ItemOutcome::failed("The administrator task failed."));
    }

    // Matched by index, never by position; of two results with one index the first counts.
    std::map<std::int64_t, const PrivilegedResult*> byIndex;
    // The map points into answer.results, which must stay unchanged while it is used. An index
    // that matches no sent item is never looked up and so has no effect.
    for (const auto& r : answer.results) byIndex.emplace(r.index, &r);
    for (size_t k = 0; k < sent.size(); ++k) {
        const ScanItem& item = *sent[k];
        auto found = byIndex.find(static_cast<std::int64_t>(k));
        if (found == byIndex.end()) {
            results.push_back({item, ItemOutcome::failed(noAnswerText)});
        } else if (found->second->ok) {
            // The scanned size wins when positive; otherwise the tool's figure is used, never
            // below 0. Scanned 500 and answered 4096 gives 500; scanned 0 and answered 4096 gives
            // 4096.
            std::int64_t bytes = item.bytes > 0 ? item.bytes : std::max<std::int64_t>(found->second->bytes, 0);
            results.push_back({item, ItemOutcome::removed(bytes)});
        } else {
            results.push_back({item, ItemOutcome::failed(found->second->message)});
        }
    }
    return results;
}

}  // namespace kiv
