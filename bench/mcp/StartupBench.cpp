// kiv-bench-mcp-startup: the two halves of bench/mcp/startup.
//
//   kiv-bench-mcp-startup home <folder>          a home as the app leaves it: cleaner.sqlite with
//                                                500 cleanups and 50 ignore rules, and the settings
//   kiv-bench-mcp-startup time <program> [arg...] starts the program, sends "initialize" and prints
//                                                the seconds until its reply line has arrived
//
// The clock starts just before the program is spawned and stops when the reply's line end has been
// read, so the time of this driver's own start counts for neither server. Standard input is then
// closed and the program's exit awaited, outside the time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CleanerCore/Locations.h"
#include "PlatformKit/UserDefaults.h"
#include "SettingsStore/SettingsStore.h"
#include "Storage/CleanerDatabase.h"

extern char** environ;

namespace {

using namespace kiv;

int makeHome(const std::string& folder) {
    const Locations locations(folder, "/", ::getuid());
    CleanerDatabase db(CleanerDatabase::defaultPath(locations));
    const double now = secondsSince1970(systemClock()());
    for (int i = 0; i < 500; ++i) {
        HistoryRecord r;
        r.date = dateFromSeconds(now - 3600.0 * i);
        r.area = i % 2 ? Area::cleanup : Area::files;
        r.title = i % 2 ? "Cleanup" : "Large files";
        r.itemCount = 1 + i % 7;
        r.bytes = 1000000 + i;
        for (int d = 0; d < r.itemCount; ++d)
            r.details.push_back({folder + "/Library/Caches/app" + std::to_string(d), 1000, "Deleted"});
        db.append(r);
    }
    for (int i = 0; i < 50; ++i)
        db.addIgnoreRule({std::nullopt, IgnoreRule::Kind::path, folder + "/Movies/film" + std::to_string(i) + ".mov",
                          "film" + std::to_string(i) + ".mov", dateFromSeconds(now - i)});
    SettingsStore settings(platform::openUserDefaults(locations, SettingsStore::domain));
    settings.setThreatsFound(0);
    settings.setLastThreatScan(dateFromSeconds(now - 86400));
    settings.setLastSmartScan(dateFromSeconds(now - 86400));
    settings.setLastSmartScanJunk(1500000000);
    return 0;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int timeStart(char** command) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return std::perror("pipe"), 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string request =
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
        R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
        "\n";

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::fprintf(stderr, "cannot start %s: %s\n", command[0], std::strerror(spawned)), 1;
    ::close(in[0]);
    ::close(out[1]);
    if (!writeAll(in[1], request)) return std::fprintf(stderr, "%s took no request\n", command[0]), 1;
    std::string reply;
    char buffer[65536];
    while (reply.find('\n') == std::string::npos) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (reply.find("\"protocolVersion\":\"2025-06-18\"") == std::string::npos)
        return std::fprintf(stderr, "%s did not answer initialize: %s\n", command[0], reply.c_str()), 1;
    std::printf("%.6f\n", seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "home" && argc == 3) return makeHome(argv[2]);
    if (mode == "time" && argc >= 3) return timeStart(argv + 2);
    std::fprintf(stderr, "usage: kiv-bench-mcp-startup home <folder> | time <program> [argument...]\n");
    return 2;
}
