/*
 * Queues counts in memory, saves the queue as it changes and sends it in batches from the front. A
 * new count sets a due time and starts a waiter if there is none; once the time has come the
 * waiter calls sendNow, and sendNextBatch and batchEnded then take turns until the queue is empty,
 * counting is off or a send fails. The blocking send gets its own copy of the batch and hands back
 * an Outcome, so the queue and the flags need no lock. Counts stay queued while their batch is out
 * and leave once it is delivered or refused.
 */
#include "UsageKit/UsageRecorder.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <variant>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/FileBytes.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/UUIDText.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

// The system's one maker of upper-case version-4 UUID texts.
std::string newUUIDText() { return randomUUIDText(); }

// Drops from the front, so the oldest counts go first: 503 queued counts lose the first 3.
void trimToLimit(std::vector<UsageEvent>& queue) {
    if (queue.size() > UsageRecorder::queueLimit)
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue.size() - UsageRecorder::queueLimit));
}

}  // namespace

// How a send ended, as a value that can cross from the pool to the scheduler; the two texts are
// for the log.
struct UsageRecorder::Outcome {
    struct Delivered {};
    struct Refused {
        std::string description;
    };
    struct Failed {
        std::string description;
    };
    std::variant<Delivered, Refused, Failed> value;
};

// `count` is read and changed under `lock` only; `ended` is notified after each decrement.
struct UsageRecorder::InFlight {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

UsageRecorder::UsageRecorder(std::string file, Device device, bool isEnabled, Clock now, Send send,
                             std::shared_ptr<Scheduler> scheduler)
    : isEnabled_(isEnabled),
      file_(std::move(file)),
      device_(std::move(device)),
      send_(std::move(send)),
      now_(std::move(now)),
      scheduler_(std::move(scheduler)),
      self_(std::make_shared<UsageRecorder*>(this)),
      inFlight_(std::make_shared<InFlight>()),
      writer_([file = file_](const std::string& bytes) {
          try {
              platform::writeFileAtomically(file, bytes);
          } catch (const std::exception& e) {
              Log::app.error("Usage counts not saved: {}", e.what());
          }
      }) {
    // Has to come before the read, or a state still waiting in a writer would be missed and the
    // older file taken for the current one.
    platform::WriteBehind::flushAll();  // what this process wrote before is read back
    std::optional<Stored> stored;
    if (auto bytes = readWholeFile(file_)) stored = Stored::read(*bytes);
    if (stored) {
        state_ = std::move(*stored);
        trimToLimit(state_.queue);
    } else {
        // No bytes, or bytes that Stored::read turns down, both count as a new file, so the
        // installation gets a new id.
        isNewFile_ = true;
        state_.installId = newUUIDText();
    }
    // Without counting, nothing of this installation is kept: a new id at every start.
    if (isNewFile_ && isEnabled_) save();
}

// Emptying self_ makes every weak lock fail, so jobs still on the scheduler do nothing. The lock
// keeps only the pointer cell alive, not the recorder, so the destructor must run on the
// scheduler's thread, where no step can be halfway through.
UsageRecorder::~UsageRecorder() { self_.reset(); }

std::function<void()> UsageRecorder::whileAlive(std::function<void(UsageRecorder&)> step) const {
    return [weak = std::weak_ptr<UsageRecorder*>(self_), step = std::move(step)] {
        if (auto self = weak.lock()) step(**self);
    };
}

// The file is made on the writer thread, from a copy: the queue can hold hundreds of events.
void UsageRecorder::save() {
    writer_.write([state = state_] { return toJSON(state).dump(); });
}

void UsageRecorder::record(UsageEvent event) {
    if (!isEnabled_) return;
    // Taken from the count's own date, before the move below empties it. Any count of today
    // therefore also spares tick() the heartbeat.
    state_.lastActiveDay = utcDayNumber(event.at);
    state_.queue.push_back(std::move(event));
    trimToLimit(state_.queue);
    save();
    scheduleSend();
}

void UsageRecorder::record(UsageEvent::Name name, UsageEvent::Fields fields) {
    record(UsageEvent(name, now_(), std::move(fields)));
}

void UsageRecorder::scheduleSend() {
    // Each count moves the send: with counts at 0 s and 15 s, the waiter wakes at 20 s, finds 15 s
    // left, sleeps again and sends at 35 s.
    sendDue_ = now_() + sendDelay;
    if (hasWaiter_) return;
    // Stays true through sleeps and sends until waiterStep finds nothing due, so two waiters never
    // run side by side.
    hasWaiter_ = true;
    scheduler_->post(whileAlive([](UsageRecorder& r) { r.waiterStep(); }));
}

// One turn of the waiter: sleep until the send is due (it may have moved meanwhile), send, and
// look again, so counts recorded during a send are sent after it.
void UsageRecorder::waiterStep() {
    if (!sendDue_) {
        hasWaiter_ = false;
        return;
    }
    const Seconds left = *sendDue_ - now_();
    if (left > Seconds(0)) {
        scheduler_->postAfter(left, whileAlive([](UsageRecorder& r) { r.waiterStep(); }));
        return;
    }
    // Cleared before the send, so a value found afterwards can only come from a count recorded
    // meanwhile. After a failure with no new count the waiter ends here too, and the retry is left
    // to tick().
    sendDue_.reset();
    sendNow([weak = std::weak_ptr<UsageRecorder*>(self_)] {
        if (auto self = weak.lock()) (*self)->waiterStep();
    });
}

void UsageRecorder::sendNow(std::function<void()> done) {
    const auto finish = [&done] {
        if (done) done();
    };
    // When a send is already out, its loop also picks up the newer counts, so nothing is lost by
    // ending at once.
    if (!isEnabled_ || isSending_ || state_.queue.empty()) return finish();
    if (notBefore_ && now_() < *notBefore_) return finish();
    isSending_ = true;
    sendNextBatch(std::move(done));
}

void UsageRecorder::sendNextBatch(std::function<void()> done) {
    // Looked at before each batch, as the switch or the queue may have changed during the last
    // one. isSending_ stays true between batches: 250 counts go out as 100, 100 and 50 in one run.
    if (!isEnabled_ || state_.queue.empty()) {
        isSending_ = false;
        if (done) done();
        return;
    }
    UsageBatch batch;
    batch.app = std::string(app);
    batch.batchId = newUUIDText();
    batch.installId = state_.installId;
    batch.device = device_;
    const std::size_t count = std::min(batchSize, state_.queue.size());
    batch.events.assign(state_.queue.begin(), state_.queue.begin() + static_cast<std::ptrdiff_t>(count));

    // Takes its own copy of the counts before the batch is moved into the job; batchEnded needs
    // them to find what to remove.
    auto ended = [weak = std::weak_ptr<UsageRecorder*>(self_), sent = batch.events,
                  done](Outcome outcome) mutable {
        if (auto self = weak.lock()) (*self)->batchEnded(sent, outcome, std::move(done));
    };
    {
        // Counted before the job is submitted, since the job may finish, and count down, before
        // submit returns.
        std::lock_guard hold(inFlight_->lock);
        ++inFlight_->count;
    }
    try {
        // `ended` is copied into the job, not moved, because the catch below still needs it when
        // submit throws.
        BlockingIO::submit([send = send_, batch = std::move(batch), scheduler = scheduler_, ended,
                            inFlight = inFlight_]() mutable {
            Outcome outcome{Outcome::Delivered{}};
            try {
                send(batch);
            } catch (const UsageSendError& e) {
                outcome.value = Outcome::Refused{e.what()};
            } catch (const std::exception& e) {
                outcome.value = Outcome::Failed{e.what()};
            } catch (...) {
                outcome.value = Outcome::Failed{"unknown error"};
            }
            // Posted before the count goes down, so when waitForSends returns the outcome is
            // already with the scheduler.
            scheduler->post([ended = std::move(ended), outcome = std::move(outcome)]() mutable { ended(outcome); });
            // What the job held goes before the waiter is told.
            send = nullptr;
            batch = {};
            scheduler.reset();
            std::lock_guard hold(inFlight->lock);
            --inFlight->count;
            inFlight->ended.notify_all();
        });
    } catch (const std::exception& e) {  // no thread for the pool: a failure like any other
        {
            // The job will not run, so its count is taken back here; otherwise waitForSends would
            // block forever.
            std::lock_guard hold(inFlight_->lock);
            --inFlight_->count;
            inFlight_->ended.notify_all();
        }
        ended(Outcome{Outcome::Failed{e.what()}});
    }
}

void UsageRecorder::waitForSends() const {
    std::unique_lock hold(inFlight_->lock);
    inFlight_->ended.wait(hold, [this] { return inFlight_->count == 0; });
}

// Delivered and refused batches both leave the queue and the loop goes on. A failure keeps the
// batch queued and stops the loop, so the same counts are tried again later. A refusal leaves
// failures_ and notBefore_ as they are; only a delivery resets them.
void UsageRecorder::batchEnded(const std::vector<UsageEvent>& sent, const Outcome& outcome, std::function<void()> done) {
    if (std::holds_alternative<Outcome::Delivered>(outcome.value)) {
        failures_ = 0;
        notBefore_.reset();
        removeSent(sent);
    } else if (const auto* refused = std::get_if<Outcome::Refused>(&outcome.value)) {
        Log::app.error("Usage counts refused ({}); {} dropped", refused->description, sent.size());
        removeSent(sent);
    } else {
        const auto& failed = std::get<Outcome::Failed>(outcome.value);
        ++failures_;
        // Failures 1, 2 and 3 take entries 0, 1 and 2; from the fourth on the index stays at 3, so
        // the wait stays at 6 h.
        const Seconds wait = retryWaits[static_cast<std::size_t>(std::min(failures_, 4) - 1)];
        notBefore_ = now_() + wait;
        Log::app.notice("Usage counts not sent, next try in {} min: {}", static_cast<long>(wait.count() / 60),
                        failed.description);
        // Must be cleared before `done`, which may run the waiter and call sendNow again.
        isSending_ = false;
        if (done) done();
        return;
    }
    sendNextBatch(std::move(done));
}

void UsageRecorder::removeSent(const std::vector<UsageEvent>& sent) {
    auto& queue = state_.queue;
    // The usual case: the sent counts are still the front of the queue. With 500 queued, 100 of
    // them out and 10 recorded meanwhile, trimming has already dropped 10 sent ones, and the
    // search below removes the other 90. Each sent count takes out at most one equal entry.
    if (queue.size() >= sent.size() && std::equal(sent.begin(), sent.end(), queue.begin())) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent.size()));
    } else {
        // The queue was trimmed or emptied meanwhile: take out what is still there.
        for (const auto& event : sent)
            if (auto it = std::find(queue.begin(), queue.end(), event); it != queue.end()) queue.erase(it);
    }
    save();
}

void UsageRecorder::tick() {
    if (!isEnabled_) return;
    const std::int64_t today = utcDayNumber(now_());
    // Compared with != so that a clock set back to an earlier day also counts as a new day.
    // record() stores the day, which keeps the next tick of that day from adding another
    // heartbeat.
    if (!state_.lastActiveDay || *state_.lastActiveDay != today) {
        record(UsageEvent(UsageEvent::Name::appHeartbeat, now_()));
    } else if (!state_.queue.empty() && !hasWaiter_) {
        // With a waiter running the send is coming anyway. sendNow itself checks whether a failure
        // still holds sending back.
        scheduler_->post(whileAlive([](UsageRecorder& r) { r.sendNow(); }));
    }
}

// A batch already on the pool is not called back; its outcome finds the queue emptied, and
// sendNextBatch stops at the switch.
void UsageRecorder::setEnabled(bool enabled) {
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    if (!enabled) {
        sendDue_.reset();  // a sleeping waiter stops when it wakes
        state_.queue.clear();
    }
    save();
}

}  // namespace kiv
