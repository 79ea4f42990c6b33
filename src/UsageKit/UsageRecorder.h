// Keeps the usage counts in the queue file, adds a daily heartbeat, and sends the queue in
// batches of 100: 20 s after the last count, with waits of 5 min, 15 min, 1 h and then 6 h after
// failures in a row, dropping a batch only when the service refuses it for good. Switched off, it
// records nothing and keeps an empty queue.
//
// Everything of the recorder happens on one thread, its scheduler's (the app's main thread); only
// `send` runs on the blocking-work pool, and its outcome comes back through the scheduler. While a
// send is out, counts may be recorded, the queue trimmed or the switch turned off: sent counts are
// then removed by equality, and the loop looks at the switch again before each batch. The queue
// file is written by a thread of the recorder's own, so recording never waits on the disk; the
// last state is in the file when the recorder is gone.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"
#include "PlatformKit/WriteBehind.h"
#include "UsageKit/UsageEvent.h"

namespace kiv {

class UsageRecorder {
public:
    using Device = UsageDevice;
    using Stored = UsageStored;
    // Delivers one batch, blocking. Throws UsageSendError when the service refused it for good,
    // anything else when a later try may succeed.
    using Send = std::function<void(const UsageBatch&)>;

    static constexpr std::string_view app = "KIVCLEAN";
    static constexpr std::size_t queueLimit = 500;
    static constexpr std::size_t batchSize = 100;
    static constexpr Seconds sendDelay{20};
    // After the first, second, third and every later failure in a row.
    static constexpr std::array<Seconds, 4> retryWaits{Seconds(300), Seconds(900), Seconds(3600), Seconds(21600)};

    // Reads the queue file; never fails. A new file is written at once only when counting is on.
    UsageRecorder(std::string file, Device device, bool isEnabled, Clock now, Send send,
                  std::shared_ptr<Scheduler> scheduler);
    ~UsageRecorder();
    UsageRecorder(const UsageRecorder&) = delete;
    UsageRecorder& operator=(const UsageRecorder&) = delete;

    bool isNewFile() const { return isNewFile_; }
    bool isEnabled() const { return isEnabled_; }
    const std::string& installID() const { return state_.installId; }
    const std::vector<UsageEvent>& queued() const { return state_.queue; }
    bool isSending() const { return isSending_; }
    const Device& device() const { return device_; }

    void record(UsageEvent event);
    void record(UsageEvent::Name name, UsageEvent::Fields fields = {});
    // The periodic step: a heartbeat on a new UTC day, else a try of what is held back.
    void tick();
    void setEnabled(bool enabled);
    // Sends the queue now unless counting is off, a send is out, the queue is empty or a failure
    // holds sending back; `done` runs when that send has ended (at once when none starts).
    void sendNow(std::function<void()> done = {});
    // Blocks until no send of this recorder is running on the pool any more; the outcome of one
    // that ended still waits on the scheduler. Any thread but the pool's: for a program's end.
    void waitForSends() const;
    // Blocks until the queue file holds the state so far.
    void flush() { writer_.flush(); }

private:
    struct Outcome;
    // The sends running on the pool, shared with the jobs so it outlives the recorder.
    struct InFlight;

    void save();
    void scheduleSend();
    void waiterStep();
    void sendNextBatch(std::function<void()> done);
    void batchEnded(const std::vector<UsageEvent>& sent, const Outcome& outcome, std::function<void()> done);
    void removeSent(const std::vector<UsageEvent>& sent);
    // A job for the scheduler that runs `step` only while this recorder exists.
    std::function<void()> whileAlive(std::function<void(UsageRecorder&)> step) const;

    bool isNewFile_ = false;
    bool isEnabled_;
    std::string file_;
    Device device_;
    Send send_;
    Clock now_;
    std::shared_ptr<Scheduler> scheduler_;
    Stored state_;
    bool isSending_ = false;
    int failures_ = 0;
    std::optional<Date> notBefore_;
    std::optional<Date> sendDue_;
    bool hasWaiter_ = false;
    // Jobs hold this weakly, so a recorder that is gone is never touched.
    std::shared_ptr<UsageRecorder*> self_;
    std::shared_ptr<InFlight> inFlight_;
    platform::WriteBehind writer_;
};

}  // namespace kiv
