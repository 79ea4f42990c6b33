/*
 * Checks how battery figures and connected Bluetooth devices are derived from what the system
 * reports. The battery tests either lay out a fake sys/class/power_supply tree and read it through
 * Battery::read, or hand ready-made dictionaries to Battery::reading to pin down the arithmetic.
 * The Bluetooth tests feed fixed JSON to a parser for profiler output and to one for busctl's
 * answer, the latter through a fake tool runner that records the command. Fixtures are built
 * inside each test, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "SystemInfoKit/BatteryInfo.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::writeFile;

namespace {

// Each value gets a trailing newline, as sysfs attributes have, so the reader must strip it before
// it compares or converts.
void supply(const TempDir& root, const std::string& name, std::initializer_list<std::pair<const char*, const char*>> files) {
    for (auto& [f, v] : files) writeFile(root / ("sys/class/power_supply/" + name + "/" + f), std::string(v) + "\n");
}

// Puts a UPS ahead of the battery, so a reading that took the first source instead of going by
// Type would fail. The registry stays absent unless a case needs health or cycles.
Battery::PowerSources one(PowerDescription battery, std::optional<PowerDescription> registry = std::nullopt) {
    battery["Type"] = std::string("InternalBattery");
    return {{PowerDescription{{"Type", std::string("UPS")}}, battery}, registry};
}

}  // namespace

TEST(Battery, ReadsTheMachinesBatteryFromPowerSupplies) {
    TempDir root;
    supply(root, "AC", {{"type", "Mains"}, {"online", "1"}});
    // Percent is energy_now over energy_full, 30 of 40 million, so 75. Health is full over design,
    // 40 of 50 million, so 0.8. The 5400 seconds to empty come out as 90 minutes.
    supply(root, "BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"energy_now", "30000000"},
                          {"energy_full", "40000000"}, {"energy_full_design", "50000000"}, {"cycle_count", "312"},
                          {"time_to_empty_now", "5400"}, {"health", "Good"}});
    // The Device scope marks a peripheral's own battery, whose 12 percent must not replace the 75
    // of BAT0.
    supply(root, "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "12"}});
    auto r = Battery::read({root / "proc", root / "sys"});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (BatteryReading{75, true, true, 90, 312, 0.8, "Good"}));

    // Charge figures where the energy ones are missing, on battery power.
    TempDir charge;
    supply(charge, "ADP1", {{"type", "Mains"}, {"online", "0"}});
    supply(charge, "BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "1000"}, {"charge_full", "4000"},
                            {"charge_full_design", "4000"}});
    r = Battery::read({charge / "proc", charge / "sys"});
    ASSERT_TRUE(r);
    // 1000 of 4000 gives 25 percent, and a full charge equal to the design gives 1.0. The files
    // for time, cycles and condition do not exist, so those fields stay empty instead of becoming
    // 0.
    EXPECT_EQ(*r, (BatteryReading{25, false, false, std::nullopt, std::nullopt, 1.0, std::nullopt}));

    // A desktop: only a mouse's battery and the mains.
    TempDir desktop;
    supply(desktop, "AC", {{"type", "Mains"}, {"online", "1"}});
    supply(desktop, "mouse", {{"type", "Battery"}, {"scope", "Device"}});
    // The mouse is passed over for its scope, so the answer is no battery, not a battery at 0
    // percent.
    EXPECT_FALSE(Battery::read({desktop / "proc", desktop / "sys"}));
    TempDir nothing;
    EXPECT_FALSE(Battery::read({nothing / "proc", nothing / "sys"}));
}

// Without a maximum, 42 is divided by 100 and stays 42. A maximum of 0 is replaced by 1, so
// nothing divides by zero, and 120 of 100 is held at 100. Minutes appear only above 0. In the last
// case, capacity times 100 would not fit 64 bits, so the percentage cannot come from a plain
// integer product.
TEST(Battery, ArithmeticOfTheReading) {
    using P = PowerDescription;
    // Empty braces in a row mean that the field must be absent, which is not the same as 0.
    struct Case {
        const char* what;
        Battery::PowerSources sources;
        int percent;
        std::optional<int> minutes;
        std::optional<double> health;
        std::optional<int> cycles;
    } cases[] = {
        {"no max capacity: a percentage of 100", one(P{{"Current Capacity", std::int64_t(42)}}), 42, {}, {}, {}},
        {"max capacity 0: divisor 1", one(P{{"Current Capacity", std::int64_t(1)}, {"Max Capacity", std::int64_t(0)}}), 100, {}, {}, {}},
        {"max capacity 1", one(P{{"Current Capacity", std::int64_t(0)}, {"Max Capacity", std::int64_t(1)}}), 0, {}, {}, {}},
        {"current above max", one(P{{"Current Capacity", std::int64_t(120)}, {"Max Capacity", std::int64_t(100)}}), 100, {}, {}, {}},
        {"capacity of the wrong type", one(P{{"Current Capacity", std::string("50")}}), 0, {}, {}, {}},
        {"time to empty -1", one(P{{"Time to Empty", std::int64_t(-1)}}), 0, {}, {}, {}},
        {"time to empty 0", one(P{{"Time to Empty", std::int64_t(0)}}), 0, {}, {}, {}},
        {"time to empty 1", one(P{{"Time to Empty", std::int64_t(1)}}), 0, 1, {}, {}},
        {"nominal capacity when raw is absent",
         one(P{}, P{{"DesignCapacity", std::int64_t(100)}, {"NominalChargeCapacity", std::int64_t(90)}}), 0, {}, 0.9, {}},
        {"full above design", one(P{}, P{{"DesignCapacity", std::int64_t(100)}, {"AppleRawMaxCapacity", std::int64_t(130)}}), 0, {}, 1.0, {}},
        {"design 0: no health, cycles still read",
         one(P{}, P{{"DesignCapacity", std::int64_t(0)}, {"AppleRawMaxCapacity", std::int64_t(90)}, {"CycleCount", std::int64_t(7)}}), 0, {}, {}, 7},
        {"huge capacities do not overflow",
         one(P{{"Current Capacity", std::int64_t(9000000000000000000)}, {"Max Capacity", std::int64_t(9000000000000000000)}}), 100, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto r = Battery::reading(c.sources);
        // Stops the test when there is no reading, because the lines below dereference it.
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->percent, c.percent) << c.what;
        EXPECT_EQ(r->minutesLeft, c.minutes) << c.what;
        EXPECT_EQ(r->health, c.health) << c.what;
        EXPECT_EQ(r->cycleCount, c.cycles) << c.what;
    }
    EXPECT_FALSE(Battery::reading({{PowerDescription{{"Type", std::string("UPS")}}}, std::nullopt}));
}

// Devices are gathered from both controller entries, and the not-connected list is ignored, so
// Ghost is missing. The order is case-sensitive, with capitals first: Alpha, Zeta, alpha.
TEST(BluetoothDevices, ProfilerOutput) {
    const char* text = R"({"SPBluetoothDataType": [
      {"controller_properties": {}, "device_connected": [
        {"Zeta": {"device_minorType": "Mouse", "device_batteryLevelMain": "80%", "Device_BatteryLevelLeft": "75 %",
                  "device_batterylevelright": 100}},
        {"alpha": {"device_batteryLevel": "n/a"}}],
       "device_not_connected": [{"Ghost": {"device_batteryLevel": "10%"}}]},
      {"device_connected": [{"Alpha": {"device_minorType": 3, "device_batteryLevel": "-5"}, "skipped": "text"}]}]})";
    auto devices = BluetoothDevices::parse(text);
    ASSERT_EQ(devices.size(), 3u);
    // A minor type that is a number counts as absent, while a level of -5 is kept and not raised
    // to 0.
    EXPECT_EQ(devices[0], (BluetoothDevice{"Alpha", -5, std::nullopt}));
    // Zeta reports 80, 75 and 100, and the lowest wins. Differently cased keys, a space before the
    // percent sign and a bare number are all accepted.
    EXPECT_EQ(devices[1], (BluetoothDevice{"Zeta", 75, "Mouse"}));
    EXPECT_EQ(devices[2], (BluetoothDevice{"alpha", std::nullopt, std::nullopt}));

    for (const char* bad : {"", "[]", "{\"SPBluetoothDataType\": {}}", "{\"SPBluetoothDataType\": [1]}", "\xff"})
        EXPECT_TRUE(BluetoothDevices::parse(bad).empty()) << bad;
    // A name with no properties is not listed as a device, and a number in place of an entry is
    // skipped.
    EXPECT_TRUE(BluetoothDevices::parse(R"({"SPBluetoothDataType": [{"device_connected": [{"A": {}}, 3]}]})").empty());
}

TEST(BluetoothDevices, BluetoothServiceOverTheSystemBus) {
    const char* answer = R"({"type":"a{oa{sa{sv}}}","data":[{
      "/org/bluez/hci0":{"org.bluez.Adapter1":{"Name":{"type":"s","data":"laptop"}}},
      "/org/bluez/hci0/dev_A":{"org.bluez.Device1":{"Name":{"type":"s","data":"MX"},"Alias":{"type":"s","data":"My Mouse"},
          "Connected":{"type":"b","data":true},"Icon":{"type":"s","data":"input-mouse"}},
        "org.bluez.Battery1":{"Percentage":{"type":"y","data":64}}},
      "/org/bluez/hci0/dev_B":{"org.bluez.Device1":{"Name":{"type":"s","data":"Headset"},"Connected":{"type":"b","data":true}}},
      "/org/bluez/hci0/dev_C":{"org.bluez.Device1":{"Name":{"type":"s","data":"Away"},"Connected":{"type":"b","data":false}}}}]})";
    std::vector<std::string> asked;
    // Tool and arguments go into one list that is never cleared, so a second command would
    // lengthen it and fail the comparison below.
    auto devices = BluetoothDevices::connected([&](const std::string& tool, const std::vector<std::string>& args) {
        asked.push_back(tool);
        asked.insert(asked.end(), args.begin(), args.end());
        return Shell::Output(0, answer);
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"/usr/bin/busctl", "--json=short", "call", "org.bluez", "/",
                                               "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"}));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (BluetoothDevice{"Headset", std::nullopt, std::nullopt}));
    // The alias goes before the name, so MX appears as My Mouse. The level comes from the Battery1
    // interface of the same object. dev_C is left out because Connected is false.
    EXPECT_EQ(devices[1], (BluetoothDevice{"My Mouse", 64, "input-mouse"}));

    // A nonzero exit status discards the output, even though the text is a valid answer.
    EXPECT_TRUE(BluetoothDevices::connected([&](auto&, auto&) { return Shell::Output(1, answer); }).empty());
    // This machine, with no Bluetooth service (or no bus at all): nothing, and no failure.
    auto here = BluetoothDevices::connected(Shell::system);
    (void)here;
}
