// The Mac's own battery and the Bluetooth devices connected now, with the battery level each one
// reports. Read afresh on every call; never fails, never logs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CleanerCore/Shell.h"
#include "SystemInfoKit/SystemSources.h"

namespace kiv {

struct BatteryReading {
    int percent = 0;
    bool isCharging = false;
    bool onPower = false;
    std::optional<int> minutesLeft;
    std::optional<int> cycleCount;
    std::optional<double> health;
    std::optional<std::string> condition;
    bool operator==(const BatteryReading&) const = default;
};

// A power source's description as the power-source service gives it: keys to numbers, switches
// or texts. The registry's battery properties come in the same form.
using PowerValue = std::variant<std::int64_t, bool, std::string>;
using PowerDescription = std::map<std::string, PowerValue>;

namespace Battery {
std::optional<BatteryReading> read(const SystemSources& sources = {});

// The power sources in order, and the battery's registry properties (none without a battery
// service), as /sys/class/power_supply describes them.
struct PowerSources {
    std::vector<PowerDescription> sources;
    std::optional<PowerDescription> registry;
};
PowerSources powerSources(const SystemSources& sources = {});
std::optional<BatteryReading> reading(const PowerSources& sources);
}  // namespace Battery

struct BluetoothDevice {
    std::string name;
    std::optional<int> batteryPercent;
    std::optional<std::string> kind;

    const std::string& id() const { return name; }
    bool operator==(const BluetoothDevice&) const = default;
};

namespace BluetoothDevices {
// The connected devices, sorted by name; empty on any failure. Here the Bluetooth service is asked
// over the system bus (busctl); without a bus the list is empty.
std::vector<BluetoothDevice> connected(const Shell::Runner& shell);
// The system profiler's JSON text.
std::vector<BluetoothDevice> parse(const std::string& text);
// busctl's JSON answer to the Bluetooth service's GetManagedObjects.
std::vector<BluetoothDevice> parseManagedObjects(const std::string& text);
}  // namespace BluetoothDevices

}  // namespace kiv
