// The checks of texts handed to system commands as root, as tables.
#include <gtest/gtest.h>

#include "PrivilegedProtocol/PrivilegedArguments.h"

namespace kiv {
namespace {

// Only the first port named exactly Wi-Fi or AirPort counts. If its device name is not acceptable
// the answer is nothing, even when a later port has a good one: EN0 followed by AirPort with en3
// gives no device.
TEST(PrivilegedArguments, WiFiDeviceIsTheFirstDeviceOfTheFirstWiFiPort) {
    struct Case {
        std::string text;
        std::optional<std::string> device;
    };
    // A complete block for another kind of port, whose en1 must never be picked.
    const std::string ethernet = "Hardware Port: Ethernet\nDevice: en1\nEthernet Address: aa\n\n";
    // Spaces around keys and values are trimmed, Unicode ones included, but a carriage return is
    // not and spoils the name. The literal is split before "en0" because the hex escape would
    // otherwise take in the e.
    const Case cases[] = {
        {"Hardware Port: Wi-Fi\nDevice: en0\n", "en0"},
        {"Hardware Port: AirPort\nDevice: en2\n", "en2"},
        {ethernet + "Hardware Port: Wi-Fi\nDevice: en0\nEthernet Address: bb\n", "en0"},
        {" \tHardware Port:   Wi-Fi \t\n\t Device: \xE2\x80\x83" "en0\xC2\xA0 \n", "en0"},
        {"Hardware Port: Wi-Fi\nEthernet Address: bb\nDevice: en0", "en0"},
        {"Hardware Port: Wi-Fi 2\nDevice: en0\n", std::nullopt},
        {"Hardware Port: wi-fi\nDevice: en0\n", std::nullopt},
        {"Device: en0\nHardware Port: Ethernet\nDevice: en1\n", std::nullopt},
        {ethernet, std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: EN0\nHardware Port: AirPort\nDevice: en3\n", std::nullopt},
        // Linux's names: letters and digits after a first letter, at most 15 bytes.
        {"Hardware Port: Wi-Fi\nDevice: wlp2s0\n", "wlp2s0"},
        {"Hardware Port: Wi-Fi\nDevice: wlx00c0ca123456\n", "wlx00c0ca123456"},
        {"Hardware Port: Wi-Fi\nDevice: wlan\n", "wlan"},
        {"Hardware Port: Wi-Fi\nDevice: wlx00c0ca1234567\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: -wlan0\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: wl_p2s0\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: wlp2s0\nDevice: wlan0\n", "wlp2s0"},
        {"Hardware Port: Wi-Fi\nDevice: 0\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: en0;x\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: en0\r\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: en0 x\n", std::nullopt},
        {"Hardware Port: Wi-Fi\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PrivilegedArguments::wiFiDevice(c.text), c.device) << c.text;
}

// The limit is 32 bytes, not characters.
TEST(PrivilegedArguments, NetworkNames) {
    const std::string threeByte = "\xE2\x82\xAC";  // one character, three bytes
    std::string eleven;
    // Eleven characters of three bytes make 33 bytes, one too many; without the first of them, 30
    // bytes fit.
    for (int i = 0; i < 11; ++i) eleven += threeByte;
    // Control characters are refused, among them a NUL, DEL and the two-byte U+0085, and so is
    // text that is not UTF-8. Quotes and shell characters are ordinary parts of a name. The NUL
    // case gives its length, since the text would otherwise end at the NUL.
    const std::pair<std::string, bool> cases[] = {
        {std::string(32, 'a'), true},  {std::string(33, 'a'), false}, {eleven, false},
        {eleven.substr(3), true},      {"", false},                   {"Home\n", false},
        {"Ho\tme", false},             {std::string("a\0b", 3), false}, {"a\x7f", false},
        {"a\xC2\x85", false},          {"Caf\xC3\xA9", true},          {"Bob's \"Net\"", true},
        {"a b;$(x)`", true},           {"\xff\xfe", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(PrivilegedArguments::isValidNetworkName(name), valid) << name;
}

TEST(PrivilegedArguments, SnapshotDates) {
    // Only the shape is checked, four, two, two and six digits with hyphens between, so
    // 9999-99-99-999999 passes though it is no real date. Digits must be ASCII: the last case
    // starts with an Arabic-Indic zero.
    const std::pair<std::string, bool> cases[] = {
        {"2024-01-02-030405", true},  {"9999-99-99-999999", true},   {"2024-01-02-03040", false},
        {"2024-1-02-030405", false},  {" 2024-01-02-030405", false}, {"2024-01-02-030405\n", false},
        {"2024-01-02-030405x", false}, {"2024-01-02-0304056", false}, {"2024/01/02-030405", false},
        {"2024-01-02-03040a", false}, {"", false},                    {"\xD9\xA0" "024-01-02-030405", false},
    };
    for (const auto& [date, valid] : cases) EXPECT_EQ(PrivilegedArguments::isValidSnapshotDate(date), valid) << date;
}

}  // namespace
}  // namespace kiv
