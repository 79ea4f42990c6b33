// What travels with every scan and clean: progress, the shared stop flag, and the per-item report.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "CleanerCore/ScanItem.h"

namespace kiv {

struct ScanProgress {
    std::string phase;
    std::optional<std::string> detail;
    std::optional<double> fraction;
    std::int64_t itemsFound = 0;
    std::int64_t bytesFound = 0;
    bool operator==(const ScanProgress&) const = default;
};

using ProgressCallback = std::function<void(const ScanProgress&)>;

struct Removed {
    std::int64_t bytes = 0;
    bool operator==(const Removed&) const = default;
};
struct Skipped {
    std::string reason;
    bool operator==(const Skipped&) const = default;
};
struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
};

class ItemOutcome {
public:
    using Value = std::variant<Removed, Skipped, Failed>;
    ItemOutcome(Removed r) : value_(r) {}
    ItemOutcome(Skipped s) : value_(std::move(s)) {}
    ItemOutcome(Failed f) : value_(std::move(f)) {}

    static ItemOutcome removed(std::int64_t bytes) { return Removed{bytes}; }
    static ItemOutcome skipped(std::string reason) { return Skipped{std::move(reason)}; }
    static ItemOutcome failed(std::string reason) { return Failed{std::move(reason)}; }

    std::string text() const;
    std::int64_t freedBytes() const;
    bool isRemoved() const { return std::holds_alternative<Removed>(value_); }
    bool isSkipped() const { return std::holds_alternative<Skipped>(value_); }
    bool isFailed() const { return std::holds_alternative<Failed>(value_); }
    // The reason of a skipped or failed outcome; empty for removed.
    const std::string& reason() const;
    const Value& value() const { return value_; }
    bool operator==(const ItemOutcome&) const = default;

private:
    Value value_;
};

struct ItemResult {
    ScanItem item;
    ItemOutcome outcome;
    const std::string& id() const { return item.id; }
    bool operator==(const ItemResult&) const = default;
};

struct CleanReport {
    std::vector<ItemResult> results;
    bool cancelled = false;

    std::int64_t removedCount() const;
    std::int64_t freedBytes() const;
    std::vector<ItemResult> problems() const;
    void append(const CleanReport& other);
    bool operator==(const CleanReport&) const = default;
};

// The one object through which Stop reaches every thread of an operation. Workers poll
// isCancelled(); code that waits registers an observer so that a cancel wakes it at once.
class CancellationFlag {
public:
    using ObserverID = std::uint64_t;

    bool isCancelled() const;
    void cancel();

    // Runs `onCancel` once when the flag is cancelled (at once, on this thread, if it already is).
    // Observers run after the flag's lock is released, so they may take locks of their own.
    ObserverID addObserver(std::function<void()> onCancel);
    // After this returns, the observer is not running and will never run (unless called from the
    // observer itself). Do not hold a lock that an observer takes while calling this.
    void removeObserver(ObserverID id);

private:
    mutable std::mutex lock_;
    std::condition_variable notified_;
    bool cancelled_ = false;
    bool notifying_ = false;
    std::thread::id notifier_;
    ObserverID nextID_ = 1;
    std::vector<std::pair<ObserverID, std::function<void()>>> observers_;
};

// Removes an observer when it goes out of scope.
class CancellationObserver {
public:
    CancellationObserver(CancellationFlag* flag, std::function<void()> onCancel)
        : flag_(flag), id_(flag ? flag->addObserver(std::move(onCancel)) : 0) {}
    ~CancellationObserver() {
        if (flag_) flag_->removeObserver(id_);
    }
    CancellationObserver(const CancellationObserver&) = delete;
    CancellationObserver& operator=(const CancellationObserver&) = delete;

private:
    CancellationFlag* flag_;
    CancellationFlag::ObserverID id_;
};

}  // namespace kiv
