/*
 * Carries a yes-or-no question from a waiting thread to the main thread and the answer back
 * through a promise. The confirmer lists a Pending in the shared Channel, posts a job that hands
 * it to ask(), and blocks on the future. The Channel is held by shared pointer, so a confirmer may
 * outlive the question object and then gets no at once.
 */
#include "PhotoDeletionQuestion.h"

#include <QPointer>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "ClutterFeature/ClutterFeature.h"

namespace kiv::qml {

struct PhotoDeletionQuestion::Pending {
    std::promise<bool> promise;
    std::atomic<bool> answered{false};
    void answer(bool yes) {
        // The exchange lets just the first answer through; setting a promise twice would throw.
        // Later calls, such as the destructor's, do nothing.
        if (!answered.exchange(true)) promise.set_value(yes);
    }
    ~Pending() { answer(false); }
};

struct PhotoDeletionQuestion::Channel {
    std::shared_ptr<Scheduler> main;
    QPointer<PhotoDeletionQuestion> owner;  // read and cleared on the main thread only
    std::mutex lock;
    bool open = true;
    std::vector<std::weak_ptr<Pending>> asked;
};

PhotoDeletionQuestion::PhotoDeletionQuestion(std::shared_ptr<Scheduler> main, QObject* parent)
    : QObject(parent), channel_(std::make_shared<Channel>()) {
    channel_->main = std::move(main);
    channel_->owner = this;
}

PhotoDeletionQuestion::~PhotoDeletionQuestion() {
    std::vector<std::shared_ptr<Pending>> waiting;
    {
        // The same lock guards the confirmer's check of `open`, so each question is either listed
        // in time to be collected here or refused there.
        std::lock_guard guard(channel_->lock);
        channel_->open = false;
        for (auto& w : channel_->asked)
            if (auto p = w.lock()) waiting.push_back(std::move(p));
        channel_->asked.clear();
    }
    // Reaches questions whose posted job has not run yet as well as the one on show. Answering
    // after the lock is released keeps woken workers from contending for it.
    for (auto& p : waiting) p->answer(false);
    if (pending_) pending_->answer(false);
}

platform::PhotoDeletionConfirmer PhotoDeletionQuestion::confirmer() const {
    return [channel = channel_](const std::vector<platform::PhotoAsset>& assets) {
        auto pending = std::make_shared<Pending>();
        auto answer = pending->promise.get_future();
        {
            std::lock_guard guard(channel->lock);
            if (!channel->open) return false;
            std::erase_if(channel->asked, [](const auto& w) { return w.expired(); });
            channel->asked.push_back(pending);
        }
        channel->main->post([channel, pending, count = assets.size()]() mutable {
            // With the owner gone nothing takes the Pending, and it answers no when the job
            // holding it is destroyed.
            if (auto* owner = channel->owner.data()) owner->ask(std::move(pending), count);
        });
        // Gives up the worker's own reference before it blocks. Kept, it would hold the Pending
        // alive, and a dropped job could never trigger the destructor's answer.
        pending.reset();
        return answer.get();
    };
}

void PhotoDeletionQuestion::ask(std::shared_ptr<Pending> pending, std::size_t count) {
    // One question at a time: an older one still open is answered no.
    if (pending_) pending_->answer(false);
    pending_ = std::move(pending);
    text_ = QString::fromStdString(ClutterFeature::photoLibraryQuestion(count));
    emit textChanged();
}

void PhotoDeletionQuestion::answer(bool yes) {
    if (!pending_) return;
    // Taken out before the signal, so a handler that calls answer() again finds nothing, and one
    // that leads to a new question does not have it settled by this reply.
    auto pending = std::move(pending_);
    pending_.reset();
    text_.clear();
    emit textChanged();
    pending->answer(yes);
}

}  // namespace kiv::qml
