// kiv-bench-trash list|empty <home>: the app's own Trash listing and emptying over a home, through
// a real object graph. list prints "<bytes>\t<name>" per item in the list's order, then
// "total\t<bytes>"; empty prints the sentence the user would read.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "KivTidewell/AppEnvironment.h"

namespace {

// The calling thread as the main scheduler, running jobs until told to stop.
class LoopScheduler final : public kiv::Scheduler {
public:
    void post(std::function<void()> job) override {
        std::lock_guard lock(lock_);
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }
    void postAfter(kiv::Seconds, std::function<void()> job) override { post(std::move(job)); }
    void run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(lock_);
                wake_.wait(lock, [&] { return stopped_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    void stop() {
        std::lock_guard lock(lock_);
        stopped_ = true;
        wake_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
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
