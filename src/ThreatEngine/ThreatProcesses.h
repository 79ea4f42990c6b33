// Ends the programs that run from a threat before it is removed, so that nothing keeps running
// from the Trash or writes the bundle back. Each process is held by a pidfd from before its
// executable is read until the signal, so a process id that is reused in between is never hit.
#pragma once

#include <string>
#include <vector>

namespace kiv::ThreatProcesses {

// Whether `executable` is one of `paths` or lies below one of them ("/" after it), compared as text.
bool runsFrom(const std::string& executable, const std::vector<std::string>& paths);

// Sends SIGKILL once to every process whose executable runs from the paths; pid 1 and this
// process are left out, and a process that cannot be read or signalled is passed over. The
// number of processes signalled.
int stopRunningFrom(const std::vector<std::string>& paths);

}  // namespace kiv::ThreatProcesses
