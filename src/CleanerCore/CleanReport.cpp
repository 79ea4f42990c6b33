/*
 * Sums up item outcomes for a report and carries the stop signal between threads. Report totals
 * are computed from the results at each call, so they follow whatever has been appended. The flag
 * goes from unset to set once and never back; its lock guards the observer list and the notifying
 * state, but is released while observers run.
 */
#include "CleanerCore/CleanReport.h"

#include <algorithm>
#include <thread>

namespace kiv {

std::string ItemOutcome::text() const {
    if (auto* s = std::get_if<Skipped>(&value_)) return "Skipped: " + s->reason;
    if (auto* f = std::get_if<Failed>(&value_)) return "Not removed: " + f->reason;
    return "Removed";
}

std::int64_t ItemOutcome::freedBytes() const {
    if (auto* r = std::get_if<Removed>(&value_)) return r->bytes;
    return 0;
}

const std::string& ItemOutcome::reason() const {
    static const std::string none;
    if (auto* s = std::get_if<Skipped>(&value_)) return s->reason;
    if (auto* f = std::get_if<Failed>(&value_)) return f->reason;
    return none;
}

std::int64_t CleanReport::removedCount() const {
    return std::count_if(results.begin(), results.end(), [](const ItemResult& r) { return r.outcome.isRemoved(); });
}

std::int64_t CleanReport::freedBytes() const {
    std::int64_t sum = 0;
    for (const auto& r : results) sum += r.outcome.freedBytes();
    return sum;
}

std::vector<ItemResult> CleanReport::problems() const {
    std::vector<ItemResult> out;
    for (const auto& r : results)
        if (!r.outcome.isRemoved()) out.push_back(r);
    return out;
}

// The merged report counts as cancelled once either part was.
void CleanReport::append(const CleanReport& other) {
    results.insert(results.end(), other.results.begin(), other.results.end());
    cancelled = cancelled || other.cancelled;
}

bool CancellationFlag::isCancelled() const {
    std::lock_guard<std::mutex> g(lock_);
    return cancelled_;
}

void CancellationFlag::cancel() {
    std::vector<std::pair<ObserverID, std::function<void()>>> toRun;
    {
        std::lock_guard<std::mutex> g(lock_);
        // A second cancel returns here at once, perhaps while the first is still running the
        // observers.
        if (cancelled_) return;
        cancelled_ = true;
        // Taking the list under the lock gives each observer a single owner: either this pass runs
        // it or removeObserver erased it first.
        toRun.swap(observers_);
        notifying_ = true;
        notifier_ = std::this_thread::get_id();
    }
    for (auto& [id, f] : toRun) f();
    {
        std::lock_guard<std::mutex> g(lock_);
        notifying_ = false;
        notifier_ = {};
    }
    notified_.notify_all();
}

CancellationFlag::ObserverID CancellationFlag::addObserver(std::function<void()> onCancel) {
    std::unique_lock<std::mutex> g(lock_);
    ObserverID id = nextID_++;
    if (cancelled_) {
        // Unlocked first, since an observer that asks this flag anything would otherwise deadlock
        // on it.
        g.unlock();
        onCancel();
        return id;
    }
    observers_.emplace_back(id, std::move(onCancel));
    return id;
}

void CancellationFlag::removeObserver(ObserverID id) {
    std::unique_lock<std::mutex> g(lock_);
    auto it = std::find_if(observers_.begin(), observers_.end(), [id](const auto& p) { return p.first == id; });
    if (it != observers_.end()) {
        observers_.erase(it);
        return;
    }
    // Taken by a cancel() that may still be running it; wait until that pass is over.
    if (notifier_ == std::this_thread::get_id()) return;
    // Returns at once when no pass is under way, as for an observer that addObserver ran itself.
    notified_.wait(g, [this] { return !notifying_; });
}

}  // namespace kiv
