#include "KivTidewell/EventWatches.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "PlatformKit/Descriptors.h"

namespace kiv {
namespace {

void closeIfOpen(int fd) {
    if (fd >= 0) ::close(fd);
}

void wake(int stop) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop, &one, sizeof one);
}

// Waits for `events` on fd and gives what came; none once `stop` is woken or polling fails.
std::optional<short> awaitEvents(int fd, short events, int stop) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (fds[1].revents) return std::nullopt;
        return fds[0].revents;
    }
}

}  // namespace

std::unique_ptr<EntryWatch> EntryWatch::open(const std::string& folder, std::shared_ptr<Scheduler> main,
                                             std::function<void()> onChange) {
    const int dir = platform::openFolderWithoutLinks(folder);
    if (dir < 0) return nullptr;
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    // The watch goes on the folder already opened, so a link put in its place later is not followed;
    // IN_DONT_FOLLOW would stop at the descriptor's own link and fail.
    const std::string self = "/proc/self/fd/" + std::to_string(dir);
    if (notify < 0 || stop < 0 ||
        ::inotify_add_watch(notify, self.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        closeIfOpen(dir);
        closeIfOpen(notify);
        closeIfOpen(stop);
        return nullptr;
    }
    std::unique_ptr<EntryWatch> watch(new EntryWatch(dir, notify, stop));
    watch->thread_ = std::thread([w = watch.get(), main = std::move(main), onChange = std::move(onChange)]() mutable {
        w->run(std::move(main), std::move(onChange));
    });
    return watch;
}

EntryWatch::EntryWatch(int folder, int inotify, int stop) : folder_(folder), inotify_(inotify), stop_(stop) {}

void EntryWatch::run(std::shared_ptr<Scheduler> main, std::function<void()> onChange) {
    alignas(inotify_event) char buffer[16384];
    while (awaitEvents(inotify_, POLLIN, stop_)) {
        bool any = false;
        while (::read(inotify_, buffer, sizeof buffer) > 0) any = true;
        // One look at the folder per burst of events is enough: the listing tells what changed.
        if (any) main->post(onChange);
    }
}

EntryWatch::~EntryWatch() {
    wake(stop_);
    if (thread_.joinable()) thread_.join();
    closeIfOpen(inotify_);
    closeIfOpen(stop_);
    closeIfOpen(folder_);
}

std::unique_ptr<MountWatch> MountWatch::open(const std::string& mountTable, MountPoints mountPoints,
                                             std::shared_ptr<Scheduler> main,
                                             std::function<void(std::string)> onMounted) {
    const int table = ::open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (table < 0 || stop < 0) {
        closeIfOpen(table);
        closeIfOpen(stop);
        return nullptr;
    }
    std::unique_ptr<MountWatch> watch(new MountWatch(table, stop));
    watch->thread_ = std::thread([table, stop, mountPoints = std::move(mountPoints), main = std::move(main),
                                  onMounted = std::move(onMounted)] {
        char buffer[65536];
        auto drain = [&] {
            // Reading the table to its end is what arms the next POLLPRI.
            ::lseek(table, 0, SEEK_SET);
            while (::read(table, buffer, sizeof buffer) > 0) {
            }
        };
        drain();
        const auto points = mountPoints();
        std::set<std::string> seen(points.begin(), points.end());
        while (const auto revents = awaitEvents(table, POLLPRI, stop)) {
            if (!(*revents & (POLLPRI | POLLERR))) continue;
            drain();
            std::set<std::string> now;
            for (auto& point : mountPoints()) {
                if (!seen.count(point)) main->post([onMounted, point] { onMounted(point); });
                now.insert(std::move(point));
            }
            // A drive taken out and put back counts as new again.
            seen = std::move(now);
        }
    });
    return watch;
}

MountWatch::MountWatch(int table, int stop) : table_(table), stop_(stop) {}

MountWatch::~MountWatch() {
    wake(stop_);
    if (thread_.joinable()) thread_.join();
    closeIfOpen(table_);
    closeIfOpen(stop_);
}

}  // namespace kiv
