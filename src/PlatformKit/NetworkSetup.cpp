/*
 * Answers a few networksetup commands by running nmcli and rewording its terse listings as
 * networksetup's own output. networksetup() picks a handler by the first argument and the argument
 * count. The handler gets a listing through listing(), cuts it with rows() and terseFields(), and
 * keeps the rows whose type is Wi-Fi. Nothing is kept between calls, so each answer reflects what
 * nmcli says at that moment.
 */
#include "PlatformKit/NetworkSetup.h"

#include <optional>

namespace kiv::platform {

namespace {

constexpr std::string_view wifiConnection = "802-11-wireless";

// The rows of a terse listing that have exactly `fields` fields; anything else nmcli printed
// (a version warning on standard error, say) is no row.
std::vector<std::vector<std::string>> rows(std::string_view text, std::size_t fields) {
    // Empty lines are skipped. With two fields wanted, "wlan0:wifi" gives {"wlan0", "wifi"}, while
    // a line that splits into one or three fields is dropped, so callers may index a row up to
    // `fields` - 1 without checking.
    std::vector<std::vector<std::string>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            auto row = terseFields(text.substr(start, end - start));
            if (row.size() == fields) out.push_back(std::move(row));
        }
        // After a last line without a newline, end is text.size(), so start passes the size and
        // the loop ends.
        start = end + 1;
    }
    return out;
}

// A listing from nmcli, or none when nmcli failed; `failed` then holds its status.
std::optional<std::string> listing(const Shell::Runner& run, std::vector<std::string> arguments, Shell::Output& failed) {
    Shell::Output out = run(nmcliPath, arguments);
    if (!out.succeeded()) {
        // Only the status is carried over. The text is blanked so that a failure is not taken for
        // a listing.
        failed = Shell::Output(out.status, "");
        return std::nullopt;
    }
    return std::move(out.text);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 8-4-4-4-12 hexadecimal digits: what is handed back to nmcli is never an option or a name.
bool isUUID(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The four dashes of a 36-character UUID sit at these indexes: 8, then 8+1+4 = 13, 18 and
        // 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i])) return false;
    }
    return true;
}

Shell::Output hardwarePorts(const Shell::Runner& run) {
    Shell::Output failed;
    auto text = listing(run, {"-t", "-f", "DEVICE,TYPE", "device"}, failed);
    if (!text) return failed;
    std::string out;
    for (const auto& row : rows(*text, 2))
        if (row[1] == "wifi") out += "Hardware Port: Wi-Fi\nDevice: " + row[0] + "\n\n";
    return {0, out};
}

Shell::Output preferredNetworks(const Shell::Runner& run, const std::string& device) {
    Shell::Output failed;
    auto text = listing(run, {"-t", "-f", "NAME,TYPE", "connection", "show"}, failed);
    if (!text) return failed;
    std::string out = "Preferred networks on " + device + ":\n";
    for (const auto& row : rows(*text, 2))
        if (row[1] == wifiConnection) out += "\t" + row[0] + "\n";
    return {0, out};
}

Shell::Output currentNetwork(const Shell::Runner& run, const std::string& device) {
    Shell::Output failed;
    auto text = listing(run, {"-t", "-f", "NAME,TYPE,DEVICE", "connection", "show", "--active"}, failed);
    if (!text) return failed;
    // The first active Wi-Fi connection on the device wins. When none matches, the answer is still
    // status 0, with a sentence in place of a name.
    for (const auto& row : rows(*text, 3))
        if (row[1] == wifiConnection && row[2] == device) return {0, "Current Wi-Fi Network: " + row[0] + "\n"};
    return {0, "You are not associated with an AirPort network.\n"};
}

Shell::Output removeNetwork(const Shell::Runner& run, const std::string& name) {
    Shell::Output failed;
    auto text = listing(run, {"-t", "-f", "NAME,UUID,TYPE", "connection", "show"}, failed);
    if (!text) return failed;
    // The name is compared with the unescaped field, so one that contains a colon still matches.
    // Only the first match is deleted; further connections of the same name stay.
    for (const auto& row : rows(*text, 3))
        if (row[0] == name && row[2] == wifiConnection && isUUID(row[1]))
            return run(nmcliPath, {"connection", "delete", "uuid", row[1]});
    return {noSuchNetwork, "No saved Wi-Fi network has that name.\n"};
}

}  // namespace

std::vector<std::string> terseFields(std::string_view line) {
    // Starting with one field means an empty line yields one empty field, and "a:" yields "a" and
    // an empty one. "a\:b:c" yields "a:b" and "c". A backslash at the very end has nothing to
    // escape and is kept.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (line[i] == ':') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

Shell::Output networksetup(const Shell::Runner& run, const std::vector<std::string>& a) {
    if (a.size() == 1 && a[0] == "-listallhardwareports") return hardwarePorts(run);
    if (a.size() == 2 && a[0] == "-listpreferredwirelessnetworks") return preferredNetworks(run, a[1]);
    if (a.size() == 2 && a[0] == "-getairportnetwork") return currentNetwork(run, a[1]);
    if (a.size() == 3 && a[0] == "-removepreferredwirelessnetwork") return removeNetwork(run, a[2]);
    return {1, "networksetup: not supported here\n"};
}

}  // namespace kiv::platform
