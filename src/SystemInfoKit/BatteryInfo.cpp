/*
 * Reads the machine's battery from the kernel's power supply folder, and Bluetooth devices with
 * their charge levels from JSON. Battery::powerSources turns the folder into loosely typed key and
 * value descriptions, and Battery::reading distils these into one BatteryReading without touching
 * the disk. For Bluetooth, connected() runs busctl and passes its output to parseManagedObjects,
 * while parse() takes a differently shaped report; both return devices sorted by name. Values that
 * are missing or of the wrong type mostly leave a field unset instead of raising an error.
 */
#include "SystemInfoKit/BatteryInfo.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "CleanerCore/Json.h"
#include "SystemInfoKit/KernelText.h"

namespace kiv {

namespace {

// A value stored under the key with another type counts as absent, as get_if then yields null; the
// two readers below work the same way.
std::optional<std::int64_t> integerOf(const PowerDescription& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (auto v = std::get_if<std::int64_t>(&it->second)) return *v;
    return std::nullopt;
}
std::optional<bool> booleanOf(const PowerDescription& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (auto v = std::get_if<bool>(&it->second)) return *v;
    return std::nullopt;
}
std::optional<std::string> textOf(const PowerDescription& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    if (auto v = std::get_if<std::string>(&it->second)) return *v;
    return std::nullopt;
}
// A number outside int's range becomes nothing, never a wrapped value.
std::optional<int> asInt(std::optional<std::int64_t> v) {
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

// Kernel attribute files end in a newline, so without the trim a comparison such as the one with
// "Mains" would fail. A file that can't be read gives an empty string, the same as a blank one.
std::string trimmedLine(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ' || t.back() == '\r')) t.pop_back();
    return t;
}

}  // namespace

namespace Battery {

PowerSources powerSources(const SystemSources& sources) {
    PowerSources out;
    const std::string folder = sources.sys + "/class/power_supply";
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (auto* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order. Sorting makes the first battery the same on each call, BAT0
    // before BAT1, and both the registry below and reading() rely on taking the first.
    std::sort(names.begin(), names.end());

    auto value = [&](const std::string& supply, const char* file) {
        return trimmedLine(kerneltext::read(folder + "/" + supply + "/" + file));
    };
    auto number = [&](const std::string& supply, const char* file) {
        return kerneltext::signedNumber(value(supply, file));
    };
    // Mains power is settled in a pass of its own, because an adapter may sort after the battery
    // whose state depends on it. An unreadable "online" does not count as 1.
    bool onMains = false;
    for (const auto& n : names)
        if (value(n, "type") == "Mains" && number(n, "online") == 1) onMains = true;

    for (const auto& n : names) {
        PowerDescription d;
        auto type = value(n, "type");
        // A battery of a mouse or a keyboard reports the scope Device; only the machine's own is
        // the internal battery.
        bool internal = type == "Battery" && value(n, "scope") != "Device";
        d["Type"] = internal ? std::string("InternalBattery") : type;
        if (internal) {
            auto now = number(n, "energy_now"), full = number(n, "energy_full");
            // The charge files are consulted only when both energy files are missing. Falling back
            // for one value alone would divide energy by charge, two different units.
            if (!now && !full) {
                now = number(n, "charge_now");
                full = number(n, "charge_full");
            }
            if (now) d["Current Capacity"] = *now;
            if (full) d["Max Capacity"] = *full;
            d["Is Charging"] = value(n, "status") == "Charging";
            d["Power Source State"] = std::string(onMains ? "AC Power" : "Battery Power");
            // Seconds become whole minutes, rounded down: 5400 gives 90, and anything under 60
            // gives 0, which reading() drops.
            if (auto seconds = number(n, "time_to_empty_now")) d["Time to Empty"] = *seconds / 60;
            auto health = value(n, "health");
            if (!health.empty()) d["BatteryHealth"] = health;
            // Only the first internal battery fills the registry, the same one reading() picks, so
            // health and cycle count belong to the battery whose percentage is shown.
            if (!out.registry) {
                PowerDescription r;
                if (auto c = number(n, "cycle_count")) r["CycleCount"] = *c;
                auto design = number(n, "energy_full_design");
                auto fullNow = number(n, "energy_full");
                // Same rule as above: design and full capacity come from one family of files, so
                // their ratio compares like with like.
                if (!design && !fullNow) {
                    design = number(n, "charge_full_design");
                    fullNow = number(n, "charge_full");
                }
                if (design) r["DesignCapacity"] = *design;
                if (fullNow) r["AppleRawMaxCapacity"] = *fullNow;
                out.registry = r;
            }
        }
        // Supplies other than the internal battery are listed too, but carry nothing except their
        // type.
        out.sources.push_back(std::move(d));
    }
    return out;
}

std::optional<BatteryReading> reading(const PowerSources& sources) {
    const PowerDescription* battery = nullptr;
    for (const auto& d : sources.sources)
        if (textOf(d, "Type") == "InternalBattery") {
            battery = &d;
            break;
        }
    if (!battery) return std::nullopt;

    BatteryReading r;
    std::int64_t current = integerOf(*battery, "Current Capacity").value_or(0);
    std::int64_t capacity = 100;
    // Without a maximum the capacity stays 100, so the current value is taken as a percentage
    // already. A maximum below 1 is raised to 1 to keep the division valid.
    if (auto max = integerOf(*battery, "Max Capacity")) capacity = *max < 1 ? 1 : *max;
    std::int64_t percent;
    // The builtin returns true on overflow. In the normal case 41,000,000 of 50,000,000 gives
    // 4,100,000,000 / 50,000,000 = 82, with any fraction cut off.
    if (std::int64_t scaled; !__builtin_mul_overflow(current, 100, &scaled)) {
        percent = scaled / capacity;
    } else {
        // Capacities in micro-watt-hours times 100 can leave 64 bits; the share is what counts.
        percent = current > 0 ? 100 : INT_MIN;
    }
    // A current value above the full one, such as 51 of 50, would give 102 and is capped at 100.
    // The lower bound only makes the value fit an int.
    r.percent = static_cast<int>(std::clamp<std::int64_t>(percent, INT_MIN, 100));
    if (auto left = asInt(integerOf(*battery, "Time to Empty")); left && *left >= 1) r.minutesLeft = left;
    r.isCharging = booleanOf(*battery, "Is Charging").value_or(false);
    // An absent state compares unequal to the text, so it reads as not on power.
    r.onPower = textOf(*battery, "Power Source State") == "AC Power";
    r.condition = textOf(*battery, "BatteryHealth");

    if (sources.registry) {
        const auto& reg = *sources.registry;
        r.cycleCount = asInt(integerOf(reg, "CycleCount"));
        std::int64_t design = integerOf(reg, "DesignCapacity").value_or(0);
        auto full = integerOf(reg, "AppleRawMaxCapacity");
        // powerSources never sets this key; it serves descriptions built elsewhere.
        if (!full) full = integerOf(reg, "NominalChargeCapacity");
        // Health stays unset unless both capacities are positive, which also rules out dividing by
        // zero. 45,000,000 of 50,000,000 gives 0.9, and a battery holding more than its design is
        // capped at 1.0.
        if (full && design > 0 && *full > 0)
            r.health = std::min(1.0, static_cast<double>(*full) / static_cast<double>(design));
    }
    return r;
}

std::optional<BatteryReading> read(const SystemSources& sources) { return reading(powerSources(sources)); }

}  // namespace Battery

namespace BluetoothDevices {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowercased(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Accepts a level as an integer, a float or text: 85, 85.9 and "85%" all give 85. Other JSON types
// and numbers that do not fit an int give nothing; the range 0 to 100 is not enforced.
std::optional<int> levelOf(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            // Unsigned values are checked as unsigned, since one beyond the signed 64-bit range
            // would turn negative if read as int64.
            auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
            return static_cast<int>(v);
        }
        auto v = value.get<std::int64_t>();
        if (v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        // The check must precede the cast: converting a NaN or an out-of-range double to int is
        // undefined behaviour.
        if (!std::isfinite(v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
        return static_cast<int>(v);
    }
    if (value.is_string()) {
        auto text = value.get<std::string>();
        std::size_t b = 0, e = text.size();
        while (b < e && (text[b] == '%' || text[b] == ' ')) ++b;
        while (e > b && (text[e - 1] == '%' || text[e - 1] == ' ')) --e;
        auto v = kerneltext::signedNumber(std::string_view(text).substr(b, e - b));
        if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
        // The reader above trims blanks of its own; the sign must be followed by digits only.
        if (text.substr(b, e - b).find_first_of(" \t\n") != std::string::npos) return std::nullopt;
        return static_cast<int>(*v);
    }
    return std::nullopt;
}

void sortByName(std::vector<BluetoothDevice>& devices) {
    // Names compare byte by byte, so "Z" comes before "a"; devices sharing a name keep the order
    // they were read in.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const BluetoothDevice& a, const BluetoothDevice& b) { return a.name < b.name; });
}

std::optional<Json> parsed(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<BluetoothDevice> parse(const std::string& text) {
    std::vector<BluetoothDevice> devices;
    auto root = parsed(text);
    if (!root || !root->is_object()) return devices;
    auto controllers = root->find("SPBluetoothDataType");
    if (controllers == root->end() || !controllers->is_array()) return devices;
    // One entry that is not an object rejects the whole report, before any device is added. A
    // malformed device list further down costs only its own controller.
    for (const auto& c : *controllers)
        if (!c.is_object()) return devices;
    for (const auto& controller : *controllers) {
        auto connected = controller.find("device_connected");
        if (connected == controller.end() || !connected->is_array()) continue;
        bool allObjects = std::all_of(connected->begin(), connected->end(), [](const Json& j) { return j.is_object(); });
        if (!allObjects) continue;
        // Each element maps device names to their properties, as in [{"Mouse":
        // {"device_minorType": "Mouse"}}], so the key itself is the name.
        for (const auto& map : *connected) {
            for (const auto& [name, device] : map.items()) {
                if (!device.is_object()) continue;
                BluetoothDevice d{name, std::nullopt, std::nullopt};
                for (const auto& [key, value] : device.items()) {
                    if (lowercased(key).find("batterylevel") == std::string::npos) continue;
                    // A device may report several levels, one for each part. The lowest is kept:
                    // 80 and 65 give 65, and unreadable levels are passed over.
                    if (auto level = levelOf(value)) d.batteryPercent = d.batteryPercent ? std::min(*d.batteryPercent, *level) : *level;
                }
                if (auto kind = device.find("device_minorType"); kind != device.end() && kind->is_string())
                    d.kind = kind->get<std::string>();
                devices.push_back(std::move(d));
            }
        }
    }
    sortByName(devices);
    return devices;
}

std::vector<BluetoothDevice> parseManagedObjects(const std::string& text) {
    std::vector<BluetoothDevice> devices;
    auto root = parsed(text);
    if (!root || !root->is_object()) return devices;
    auto data = root->find("data");
    // The reply's arguments sit in the "data" array; the first is the dictionary from object path
    // to that object's interfaces.
    if (data == root->end() || !data->is_array() || data->empty() || !(*data)[0].is_object()) return devices;
    // Each property is {"type": ..., "data": value}.
    auto property = [](const Json& interface, const char* name) -> const Json* {
        auto p = interface.find(name);
        if (p == interface.end() || !p->is_object()) return nullptr;
        auto v = p->find("data");
        return v == p->end() ? nullptr : &*v;
    };
    for (const auto& [path, interfaces] : (*data)[0].items()) {
        if (!interfaces.is_object()) continue;
        auto device = interfaces.find("org.bluez.Device1");
        if (device == interfaces.end() || !device->is_object()) continue;
        auto connected = property(*device, "Connected");
        // BlueZ also lists devices it merely remembers, so one that is disconnected, or does not
        // say, is left out.
        if (!connected || !connected->is_boolean() || !connected->get<bool>()) continue;
        const Json* name = property(*device, "Alias");
        // The alias, which a user can set, takes precedence over the device's own name. A device
        // with neither as text is skipped.
        if (!name || !name->is_string()) name = property(*device, "Name");
        if (!name || !name->is_string()) continue;
        BluetoothDevice d{name->get<std::string>(), std::nullopt, std::nullopt};
        if (auto icon = property(*device, "Icon"); icon && icon->is_string()) d.kind = icon->get<std::string>();
        // The battery is a separate interface on the same object; a device without it is still
        // listed, with no level.
        if (auto battery = interfaces.find("org.bluez.Battery1"); battery != interfaces.end() && battery->is_object())
            if (auto level = property(*battery, "Percentage")) d.batteryPercent = levelOf(*level);
        devices.push_back(std::move(d));
    }
    sortByName(devices);
    return devices;
}

std::vector<BluetoothDevice> connected(const Shell::Runner& shell) {
    auto out = shell("/usr/bin/busctl", {"--json=short", "call", "org.bluez", "/",
                                         "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"});
    // A failed call gives an empty list, which callers can't tell from having no device connected.
    if (!out.succeeded()) return {};
    return parseManagedObjects(out.text);
}

}  // namespace BluetoothDevices

}  // namespace kiv
