// Change notifications as plain callbacks, called on the sending thread in the order they were
// subscribed. A subscription ends when its token goes; a callback may end its own or another
// subscription while it is being called.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kiv {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }

private:
    std::function<void()> cancel_;
};

template <typename... Args>
class ChangeSignal {
public:
    using Callback = std::function<void(const Args&...)>;

    [[nodiscard]] Subscription subscribe(Callback callback) {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        slots_->push_back(slot);
        std::weak_ptr<std::vector<std::shared_ptr<Slot>>> list = slots_;
        return Subscription([list, slot] {
            slot->active = false;
            if (auto l = list.lock()) std::erase(*l, slot);
        });
    }

    void send(const Args&... args) const {
        auto snapshot = *slots_;
        for (const auto& slot : snapshot)
            if (slot->active) slot->callback(args...);
    }

private:
    struct Slot {
        Callback callback;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Slot>>> slots_ = std::make_shared<std::vector<std::shared_ptr<Slot>>>();
};

}  // namespace kiv
