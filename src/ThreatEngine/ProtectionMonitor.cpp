#include "ThreatEngine/ProtectionMonitor.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "FileSystemKit/BulkReader.h"
#include "PlatformKit/Descriptors.h"

namespace kiv {

namespace {

// Every change counts alike: what was made, written, renamed, removed or given other rights. Opens
// and reads are no change.
constexpr std::uint32_t changes = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t watchFlags = changes | IN_ONLYDIR | IN_EXCL_UNLINK;

// Reads of the kernel's queue per turn of the thread, so that a flood of changes cannot keep the
// monitor's own jobs (a stop, a delivery) waiting for good.
constexpr int readsPerTurn = 64;
constexpr std::size_t eventBufferSize = 65536;

// The monitor's serial queue: jobs run one after another on its thread, between reads of the one
// descriptor it watches. The thread holds this state itself, so a monitor released from one of
// its own jobs does not pull the state away from under the running loop.
struct Queue {
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
    bool finishing = false;
    platform::UniqueFD wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // Set and read on the thread only.
    int watched = -1;
    std::function<void()> onReadable;

    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> guard(lock);
            jobs.push_back(std::move(job));
        }
        signal();
    }
    void finish() {
        {
            std::lock_guard<std::mutex> guard(lock);
            finishing = true;
        }
        signal();
    }
    void signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake.get(), &one, sizeof one);
    }
};

thread_local const Queue* currentQueue = nullptr;

void runQueue(std::shared_ptr<Queue> queue) {
    currentQueue = queue.get();
    for (;;) {
        std::deque<std::function<void()>> due;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            due.swap(queue->jobs);
            if (due.empty() && queue->finishing) break;
        }
        if (!due.empty()) {
            // A job may hold the last reference to its monitor; it is let go here, on this thread.
            for (auto& job : due) std::exchange(job, nullptr)();
            continue;
        }
        pollfd fds[2] = {{queue->wake.get(), POLLIN, 0}, {queue->watched, POLLIN, 0}};
        const nfds_t count = queue->watched >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t value = 0;
            [[maybe_unused]] ssize_t n = ::read(queue->wake.get(), &value, sizeof value);
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && queue->onReadable) queue->onReadable();
    }
    currentQueue = nullptr;
}

enum class Report { none, everything, newFolders };

}  // namespace

class ProtectionMonitor::Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::vector<std::string> paths, ChangeCallback onChange, std::weak_ptr<Scheduler> scheduler)
        : paths_(std::move(paths)), onChange_(std::move(onChange)), scheduler_(std::move(scheduler)),
          queue_(std::make_shared<Queue>()) {
        thread_ = std::thread(runQueue, queue_);
        // Thread names are cut at 15 characters; the queue's label says the rest.
        ::pthread_setname_np(thread_.native_handle(), "kiv-protection");
    }

    ~Core() {
        if (onQueue()) {
            closeStream();
            queue_->finish();
            thread_.detach();
        } else {
            sync([this] { closeStream(); });
            queue_->finish();
            thread_.join();
        }
    }

    bool onQueue() const { return currentQueue == queue_.get(); }

    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        if (onQueue()) return work();
        std::packaged_task<std::invoke_result_t<F>()> task(std::forward<F>(work));
        auto done = task.get_future();
        queue_->post([&task] { task(); });
        return done.get();
    }

    void start() {
        if (fd_ >= 0) return;
        platform::UniqueFD fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd.valid() || paths_.empty()) return;
        fd_ = fd.release();
        for (const std::string& root : paths_) {
            if (!watchTree(root, Report::none)) {
                // As a stream that cannot be made: the monitor stays stopped.
                closeStream();
                return;
            }
        }
        queue_->watched = fd_;
        queue_->onReadable = [this] { drain(readsPerTurn); };
    }

    void stop() {
        if (fd_ < 0) return;
        // What the kernel holds already happened before the stop: it goes out with the next batch.
        drain(-1);
        closeStream();
    }

    bool isRunning() const { return fd_ >= 0; }
    std::size_t watchedFolders() const { return pathOf_.size(); }

private:
    void closeStream() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        queue_->watched = -1;
        queue_->onReadable = nullptr;
        pathOf_.clear();
        wdOf_.clear();
    }

    // Reads what the kernel has queued, at most `reads` times (-1: until it is empty).
    void drain(int reads) {
        if (fd_ < 0) return;
        if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(eventBufferSize);
        for (int turn = 0; fd_ >= 0 && (reads < 0 || turn < reads); ++turn) {
            const ssize_t n = ::read(fd_, buffer_.get(), eventBufferSize);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                inotify_event event;
                std::memcpy(&event, buffer_.get() + at, sizeof event);
                const char* name = reinterpret_cast<const char*>(buffer_.get() + at + sizeof event);
                at += static_cast<ssize_t>(sizeof event + event.len);
                handle(event, event.len ? std::string_view(name, ::strnlen(name, event.len)) : std::string_view());
            }
        }
        if (!pending_.empty()) schedule();
    }

    void handle(const inotify_event& event, std::string_view name) {
        if (event.mask & IN_Q_OVERFLOW) {
            overflowed();
            return;
        }
        const auto found = pathOf_.find(event.wd);
        if (found == pathOf_.end()) return;
        if (event.mask & IN_IGNORED) {
            // The folder went away (or was unwatched): its watch is gone too.
            wdOf_.erase(found->second);
            pathOf_.erase(found);
            return;
        }
        std::string path = name.empty() ? found->second : joinPath(found->second, name);
        if (event.mask & IN_ISDIR) {
            if (event.mask & IN_MOVED_FROM) unwatchBelow(path);
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) watchTree(path, Report::everything);
        }
        pending_.insert(std::move(path));
    }

    // Lost changes leave no trace of which paths they touched: every watched folder is named, as a
    // folder to look at again, and folders made meanwhile get their watches and name their entries.
    void overflowed() {
        for (const auto& [path, wd] : wdOf_) pending_.insert(path);
        for (const std::string& root : paths_) watchTree(root, Report::newFolders);
    }

    // Watches the folder and every folder below it, each before it is listed, so that an entry
    // made meanwhile is either listed or reported by the watch. Links are listed, never followed.
    // False when the top folder itself cannot be watched.
    bool watchTree(const std::string& top, Report report) {
        struct Frame {
            platform::UniqueFD fd;
            std::string path;
            std::vector<std::string> folders;  // subfolder names still to visit
        };
        std::vector<Frame> stack;
        std::vector<ListedName> names;

        auto enter = [&](int parent, const std::string& name, std::string path) -> bool {
            platform::UniqueFD fd(parent < 0 ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                             : ::openat(parent, name.c_str(),
                                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) return false;
            const int known = addWatch(path, parent < 0);
            if (known < 0) return false;
            names.clear();
            readNames(fd.get(), names);
            const bool reportHere = report == Report::everything || (report == Report::newFolders && known == 0);
            // A folder found unwatched after lost changes appeared meanwhile: it is news itself.
            if (report == Report::newFolders && known == 0) pending_.insert(path);
            Frame frame{std::move(fd), std::move(path), {}};
            for (ListedName& entry : names) {
                bool folder = entry.type == DT_DIR;
                if (entry.type == DT_UNKNOWN) {
                    struct stat st {};
                    folder = ::fstatat(frame.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISDIR(st.st_mode);
                }
                if (reportHere) pending_.insert(joinPath(frame.path, entry.name));
                if (folder) frame.folders.push_back(std::move(entry.name));
            }
            std::reverse(frame.folders.begin(), frame.folders.end());
            stack.push_back(std::move(frame));
            return true;
        };

        if (!enter(-1, top, top)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.folders.empty()) {
                stack.pop_back();
                continue;
            }
            const std::string name = std::move(frame.folders.back());
            frame.folders.pop_back();
            enter(frame.fd.get(), name, joinPath(frame.path, name));
        }
        return true;
    }

    // Watches the folder at `path`: 1 when it was watched already, 0 when the watch is new, -1 when
    // it cannot be had (the user's watch limit, say). By path, which the kernel resolves much faster
    // than a descriptor's /proc link; a last component that is a link is followed only for a folder
    // the caller named.
    int addWatch(const std::string& path, bool followLink) {
        const int wd = ::inotify_add_watch(fd_, path.c_str(), watchFlags | (followLink ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) return -1;
        auto [at, added] = pathOf_.try_emplace(wd, path);
        if (!added && at->second != path) {
            // The same folder under a new name (moved, or met twice): the newest name counts.
            wdOf_.erase(at->second);
            at->second = path;
        }
        wdOf_[path] = wd;
        return added ? 0 : 1;
    }

    // A folder moved away takes its watches along; a move back in watches it again.
    void unwatchBelow(const std::string& path) {
        auto unwatch = [&](std::map<std::string, int>::iterator at) {
            ::inotify_rm_watch(fd_, at->second);
            pathOf_.erase(at->second);
        };
        if (auto at = wdOf_.find(path); at != wdOf_.end()) {
            unwatch(at);
            wdOf_.erase(at);
        }
        // Below it in the map's order: from the path and "/" on, as far as that prefix reaches.
        const std::string below = path + "/";
        auto first = wdOf_.lower_bound(below), last = first;
        for (; last != wdOf_.end() && last->first.starts_with(below); ++last) unwatch(last);
        wdOf_.erase(first, last);
    }

    void schedule() {
        if (waiting_) return;
        waiting_ = true;
        std::shared_ptr<Core> self = weak_from_this().lock();
        std::shared_ptr<Scheduler> scheduler = scheduler_.lock();
        if (!self) return;
        // The scheduled work holds the monitor until it has run.
        auto deliver = [self] { self->queue_->post([self] { self->deliver(); }); };
        if (scheduler) scheduler->postAfter(deliveryDelay, std::move(deliver));
        else deliver();
    }

    void deliver() {
        // Changes that happened before the delivery belong in it, read or not.
        drain(-1);
        std::vector<std::string> batch(pending_.begin(), pending_.end());
        std::sort(batch.begin(), batch.end());
        pending_.clear();
        waiting_ = false;
        if (!batch.empty() && onChange_) onChange_(batch);
    }

    const std::vector<std::string> paths_;
    const ChangeCallback onChange_;
    const std::weak_ptr<Scheduler> scheduler_;
    const std::shared_ptr<Queue> queue_;
    std::thread thread_;

    // Touched on the queue's thread only.
    int fd_ = -1;
    std::unordered_map<int, std::string> pathOf_;
    std::map<std::string, int> wdOf_;
    std::unordered_set<std::string> pending_;
    bool waiting_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

ProtectionMonitor::ProtectionMonitor(std::vector<std::string> paths, ChangeCallback onChange,
                                     std::shared_ptr<Scheduler> scheduler)
    : core_(std::make_shared<Core>(std::move(paths), std::move(onChange), scheduler)) {}

ProtectionMonitor::~ProtectionMonitor() { stop(); }

void ProtectionMonitor::start() {
    core_->sync([this] { core_->start(); });
}

void ProtectionMonitor::stop() {
    core_->sync([this] { core_->stop(); });
}

bool ProtectionMonitor::isRunning() const {
    return core_->sync([this] { return core_->isRunning(); });
}

std::size_t ProtectionMonitor::watchedFolders() const {
    return core_->sync([this] { return core_->watchedFolders(); });
}

}  // namespace kiv
