#include "ThreatEngine/ThreatProcesses.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "PlatformKit/Descriptors.h"
#include "SystemInfoKit/KernelText.h"
#include "SystemInfoKit/MemoryInfo.h"

namespace kiv::ThreatProcesses {

namespace {

// By system call: this glibc's <sys/pidfd.h> declares both without C linkage, so C++ cannot link them.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSendSignal(int pidfd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }

}  // namespace

bool runsFrom(const std::string& executable, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty() || executable.size() < path.size() || executable.compare(0, path.size(), path) != 0) continue;
        if (executable.size() == path.size() || executable[path.size()] == '/') return true;
    }
    return false;
}

int stopRunningFrom(const std::vector<std::string>& paths) {
    if (paths.empty()) return 0;
    const SystemSources sources;
    const pid_t self = ::getpid();
    int stopped = 0;
    for (const std::int32_t pid : kerneltext::numericEntries(sources.proc)) {
        if (pid <= 1 || pid == self) continue;
        // Held before the executable is read: should the process end and its id go to another
        // one meanwhile, the signal goes to the ended process and fails.
        platform::UniqueFD process(pidfdOpen(pid));
        if (!process.valid()) continue;
        const std::optional<std::string> executable = processExecutable(sources, pid);
        if (!executable || !runsFrom(*executable, paths)) continue;
        if (pidfdSendSignal(process.get(), SIGKILL) == 0) ++stopped;
    }
    return stopped;
}

}  // namespace kiv::ThreatProcesses
