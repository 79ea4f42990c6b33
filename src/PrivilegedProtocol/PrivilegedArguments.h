// Checks of the texts that two operations hand to system commands run as root: the Wi-Fi device
// found in networksetup's port list, a network name, and a snapshot date. Both the app and the
// root tool apply them; they look at nothing but their argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::PrivilegedArguments {

// What the whole of a Wi-Fi device's name must match. macOS names them "en0" ("^[a-z]+[0-9]+$");
// Linux also says "wlp2s0" or "wlx" and the hardware address, at most 15 bytes. Either way only
// lower-case letters and digits, beginning with a letter, so a device is never read as an option.
inline constexpr std::string_view wiFiDevicePattern = "^[a-z][a-z0-9]{0,14}$";

// The name of the first Wi-Fi (or AirPort) port's device in the output of
// "networksetup -listallhardwareports", or absent.
std::optional<std::string> wiFiDevice(std::string_view networksetupOutput);
// 1 to 32 bytes of UTF-8 with no control character.
bool isValidNetworkName(std::string_view name);
// Exactly four digits, "-", two, "-", two, "-", six; nothing before or after.
bool isValidSnapshotDate(std::string_view date);

}  // namespace kiv::PrivilegedArguments
