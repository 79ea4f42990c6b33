// networksetup, the app platform's Wi-Fi tool, answered by NetworkManager's nmcli in terse mode.
// The app's tool runner and the root tool's command runner both go through it:
//   -listallhardwareports              "Hardware Port: Wi-Fi" and "Device: " per wifi device of
//                                      nmcli -t -f DEVICE,TYPE device
//   -listpreferredwirelessnetworks D   "Preferred networks on D:", then a tab and the name of each
//                                      802-11-wireless connection of nmcli -t -f NAME,TYPE connection show
//   -getairportnetwork D               "Current Wi-Fi Network: " and the active Wi-Fi connection on D
//                                      of nmcli -t -f NAME,TYPE,DEVICE connection show --active
//   -removepreferredwirelessnetwork D N
//                                      the UUID of the first saved Wi-Fi connection named N, then
//                                      nmcli connection delete uuid <UUID>: N never reaches nmcli
// NetworkManager keeps saved connections for the whole machine, not per device: D only picks the
// active connection. A failed nmcli gives its status and no listing; other arguments fail with 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Shell.h"

namespace kiv::platform {

inline constexpr const char* networksetupPath = "/usr/sbin/networksetup";
inline constexpr const char* nmcliPath = "/usr/bin/nmcli";
// The executable that has to be there for networksetup to work on this system.
inline constexpr const char* networksetupExecutable = nmcliPath;
// nmcli's own status for "no such connection", given when no saved network has the name.
inline constexpr std::int32_t noSuchNetwork = 10;

// One line of nmcli's terse output cut into its fields at ":", with "\:" and "\\" unescaped.
std::vector<std::string> terseFields(std::string_view line);

// networksetup's answer to the arguments; `run` starts nmcli.
Shell::Output networksetup(const Shell::Runner& run, const std::vector<std::string>& arguments);

}  // namespace kiv::platform
