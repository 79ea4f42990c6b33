// kiv-bench-trash list|empty <home>: the app's own Trash listing and emptying over a home, through
// a real object graph. list prints "<bytes>\t<name>" per item in the list's order, then
// "total\t<bytes>"; empty prints the sentence the user would read.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "KivTidewell/AppEnvironment.h"

namespace {

// The calling thread as the main scheduler, running jobs when due until told to stop.
class LoopScheduler final : public kiv::Scheduler {
public:
    void post(std::function<void()> job) override { postAfter(kiv::Seconds(0), std::move(job)); }
    void postAfter(kiv::Seconds delay, std::function<void()> job) override {
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
        std::lock_guard lock(lock_);
        jobs_.emplace(std::make_pair(due, sequence_++), std::move(job));
        wake_.notify_one();
    }
    void run() {
        std::unique_lock lock(lock_);
        while (!stopped_) {
            if (jobs_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = jobs_.begin();
            if (first->first.first > Clock::now()) {
                wake_.wait_until(lock, first->first.first);
                continue;
            }
            auto job = std::move(first->second);
            jobs_.erase(first);
            lock.unlock();
            job();
            lock.lock();
        }
    }
    void stop() {
        std::lock_guard lock(lock_);
        stopped_ = true;
        wake_.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> jobs_;
    std::uint64_t sequence_ = 0;
    bool stopped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "list" && mode != "empty") {
        std::fprintf(stderr, "usage: kiv-bench-trash list|empty <home>\n");
        return 2;
    }
    auto main = std::make_shared<LoopScheduler>();
    kiv::AppFacilities f;
    f.main = main;
    f.locations = kiv::Locations(argv[2], "/", ::getuid());
    // No bundle of its own here; an empty path would count every file as the app's own.
    f.bundlePath = std::string(argv[2]) + "/Applications/Kiv Tidewell.app";
    std::shared_ptr<kiv::AppEnvironment> environment;
    try {
        environment = kiv::AppEnvironment::make(std::move(f));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiv-bench-trash: %s\n", e.what());
        return 1;
    }
    environment->trashContents([&](std::vector<kiv::ScanItem> items) {
        if (mode == "list") {
            std::int64_t total = 0;
            for (const auto& item : items) {
                std::printf("%lld\t%s\n", static_cast<long long>(item.bytes), item.title.c_str());
                total += item.bytes;
            }
            std::printf("total\t%lld\n", static_cast<long long>(total));
            main->stop();
            return;
        }
        environment->emptyTrash(std::move(items), [&](std::string text) {
            std::printf("%s\n", text.c_str());
            main->stop();
        });
    });
    main->run();
    return 0;
}
