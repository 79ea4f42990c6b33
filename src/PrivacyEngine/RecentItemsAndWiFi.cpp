// The recent-items lists and the saved Wi-Fi networks of the privacy engine. The lists are files of
// the shared-file-list folder, deleted through the engine's gate; the files they point to stay.
// Networks are read with networksetup and forgotten by the root tool, all in one request.
#include <exception>

#include "PrivacyEngine/PrivacyEngine.h"
#include "PrivilegedProtocol/PrivilegedArguments.h"
#include "PrivilegedProtocol/PrivilegedError.h"

namespace kiv {

namespace {

constexpr const char* sharedFileList = "Library/Application Support/com.apple.sharedfilelist";
constexpr const char* listReason = "The list in the Apple menu and in apps' Open Recent menus. The files themselves stay.";
constexpr const char* networkReason =
    "A network this Mac joins by itself when it is near. Forget networks you no longer use, such as hotel or caf\u00e9 "
    "networks.";

// Splits text into its non-empty lines. "a\n\nb" gives "a" and "b": the second newline is found at
// its own start position, so end equals start and nothing is added. The views point into the
// caller's text and must not outlive it, which is why the parsers below return std::string copies.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // Text of nothing but blanks gives an empty view, which preferredNetworks uses to drop such a
    // line.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Both sections show one untitled group, and nothing when it is empty.
std::optional<ScanCategory> categoryOf(ScanGroup group, std::string id, std::string title, std::string symbol,
                                       std::string explanation) {
    // Returning no category here lets both sections build their group without first checking
    // whether there is anything to show.
    if (group.items.empty()) return std::nullopt;
    ScanCategory category;
    category.id = std::move(id);
    category.title = std::move(title);
    category.symbol = std::move(symbol);
    category.explanation = std::move(explanation);
    category.groups.push_back(std::move(group));
    return category;
}

}  // namespace

const std::vector<PrivacyEngine::RecentList>& PrivacyEngine::recentLists() {
    // Each id becomes the middle part of a "recent:" key and is looked up again by listFiles, so
    // it must hold no colon and must stay the same between scan and clean. The list is built once,
    // on the first call, and the returned reference stays valid.
    static const std::vector<RecentList> lists{
        {"apps",
         "Recent apps",
         {"com.apple.LSSharedFileList.RecentApplications.sfl2", "com.apple.LSSharedFileList.RecentApplications.sfl3"}},
        {"documents",
         "Recent documents",
         {"com.apple.LSSharedFileList.RecentDocuments.sfl2", "com.apple.LSSharedFileList.RecentDocuments.sfl3"}},
        {"servers",
         "Recent servers",
         {"com.apple.LSSharedFileList.RecentServers.sfl2", "com.apple.LSSharedFileList.RecentServers.sfl3"}},
        {"hosts",
         "Recent computers",
         {"com.apple.LSSharedFileList.RecentHosts.sfl2", "com.apple.LSSharedFileList.RecentHosts.sfl3"}},
        {"perApp", "Each app's recent documents", {"com.apple.LSSharedFileList.ApplicationRecentDocuments"}},
    };
    return lists;
}

std::vector<std::string> PrivacyEngine::listFiles(std::string_view kind, const std::string& folder) {
    for (const auto& list : recentLists()) {
        if (list.id != kind) continue;
        // The folder is read again on each call, so the clean removes the entries present at that
        // moment, not those the scan measured. Only the entries are returned; the folder itself is
        // not among them.
        if (list.id == "perApp") return visibleEntries(folder + "/" + list.files.front());
        std::vector<std::string> paths;
        for (const auto& file : list.files) paths.push_back(folder + "/" + file);
        return paths;
    }
    // An unknown kind gives no paths rather than an error.
    return {};
}

std::optional<ScanCategory> PrivacyEngine::recentCategory(const std::string& home) {
    const std::string folder = home + "/" + sharedFileList;
    ScanGroup group{"recent", "", std::nullopt, {}};
    for (const auto& list : recentLists()) {
        std::int64_t size = 0;
        for (const auto& path : listFiles(list.id, folder)) size += measuredSize(path);
        // A missing file measures 0, so a list whose files are all absent is left out. With only
        // an sfl3 file of 4096 bytes, the sum is 0 + 4096 and the list is shown.
        if (size <= 0) continue;
        // The folder goes last in the key because it is the only part that may itself contain
        // colons.
        const std::string key = "recent:" + list.id + ":" + folder;
        group.items.emplace_back(key, list.title, std::nullopt, size, SafetyLevel::review, RemovalMethod::delete_,
                                 Privilege::user, recentRuleID, key, listReason);
    }
    return categoryOf(std::move(group), "recent", "Recent items lists", "clock",
                      "Lists of what you opened recently, shown in the Apple menu and in apps' Open Recent menus. "
                      "Clearing a list leaves the files themselves as they are.");
}

ItemOutcome PrivacyEngine::clearList(const ScanItem& item) const {
    // At most two splits: "recent:apps:/Users/x/Library" gives "recent", "apps" and
    // "/Users/x/Library", and later colons stay inside the folder. A key with fewer parts is
    // skipped and nothing is deleted.
    const auto parts = splitDroppingEmpty(item.path, ':', 2);
    if (parts.size() != 3) return ItemOutcome::skipped("Unknown list.");
    return removeFiles(listFiles(parts[1], parts[2]));
}

std::optional<ScanCategory> PrivacyEngine::wifiCategory() const {
    const auto device = PrivilegedArguments::wiFiDevice(shell_(networksetup, {"-listallhardwareports"}).text);
    // The two listings below need the device name as an argument, so without one neither is asked
    // for.
    if (!device) return std::nullopt;
    const auto names = preferredNetworks(shell_(networksetup, {"-listpreferredwirelessnetworks", *device}).text);
    // Stays empty when the tool reports no current network; an empty optional equals no name, so
    // no row below is then marked as connected.
    const auto current = currentNetwork(shell_(networksetup, {"-getairportnetwork", *device}).text);

    ScanGroup group{"wifi", "", std::nullopt, {}};
    for (const auto& name : names) {
        std::string subtitle = "Saved network";
        ItemFlags flags;
        // Tested before the validity of the name, so a connected network that also has an
        // unacceptable name gets the subtitle about the connection.
        if (name == current) {
            // Forgetting it would cut the Mac off in the middle of the clean.
            subtitle = "You are connected to it now";
            flags.rawValue = ItemFlags::locked;
        } else if (!PrivilegedArguments::isValidNetworkName(name)) {
            // The root tool would refuse the name.
            subtitle = "Forget it in System Settings \u203a Wi-Fi";
            flags.rawValue = ItemFlags::locked;
        }
        // forgetNetworks cuts this prefix off by its length of five characters, so the two must
        // change together.
        const std::string key = "wifi:" + name;
        group.items.emplace_back(key, name, subtitle, 0, SafetyLevel::review, RemovalMethod::delete_, Privilege::admin,
                                 wifiRuleID, key, networkReason, std::nullopt, flags);
    }
    return categoryOf(std::move(group), "wifi", "Wi-Fi networks", "wifi",
                      "Networks this Mac remembers and joins by itself. Forgetting needs an administrator password. "
                      "Networks saved in iCloud Keychain can come back from your other devices.");
}

std::vector<std::string> PrivacyEngine::preferredNetworks(std::string_view listing) {
    const auto all = lines(listing);
    std::vector<std::string> names;
    // The first line names the device, whatever it says.
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Network names are the lines indented with a tab. "Preferred networks on
        // en0:\n\tHome\n\tCafe" gives "Home" and "Cafe", in the order listed.
        if (!all[i].starts_with('\t')) continue;
        const auto name = trimSpacesAndTabs(all[i].substr(1));
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> PrivacyEngine::currentNetwork(std::string_view listing) {
    constexpr std::string_view prefix = "Current Wi-Fi Network: ";
    // The name is everything after the prefix, untrimmed: "Current Wi-Fi Network: Home" gives
    // "Home". Any other wording, as when the Mac is on no network, gives nothing.
    for (const auto line : lines(listing))
        if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
    return std::nullopt;
}

CleanReport PrivacyEngine::forgetNetworks(ItemsToClean items) const {
    CleanReport report;
    // Gives all items the same outcome. It appends to the shared report and returns a copy, so it
    // fits only the exits taken before the loop at the end has added single results.
    auto every = [&](const ItemOutcome& outcome) {
        for (const auto& item : items) report.results.push_back({item, outcome});
        return report;
    };
    // Comes before the dry-run test, so a dry run without a runner also reports failure.
    if (!privileged_) return every(ItemOutcome::failed(noAdministratorTool));
    // A dry run forgets nothing and asks for no password.
    if (gate_.dryRun()) return every(ItemOutcome::removed(0));

    std::vector<PrivilegedOperation> operations;
    // One operation per item, in the same order, because the answers are matched by index.
    // "wifi:Home" gives "Home"; a key with nothing after the prefix gives an empty name but still
    // takes its place, so later indexes do not shift.
    for (const auto& item : items)
        operations.push_back(PrivilegedOperation::ForgetWiFiNetwork{item.path.size() > 5 ? item.path.substr(5) : ""});
    PrivilegedResponse response;
    try {
        // A throw means there are no single answers to read, so the whole batch is reported as
        // failed with one message.
        response = privileged_->run(PrivilegedRequest(userID_, std::move(operations)), wifiPrompt);
    } catch (const PrivilegedError& error) {
        return every(ItemOutcome::failed(error.errorDescription()));
    } catch (const std::exception&) {
        return every(ItemOutcome::failed("The administrator task did not finish."));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The index of the item is the id of its operation. An operation without an answer gives
        // null and counts as not forgotten, so each item gets a result whatever the response
        // holds.
        const PrivilegedResult* result = response.result(static_cast<std::int64_t>(i));
        if (result && result->ok) {
            // Zero bytes, since forgetting a network frees no disk space that the report could
            // count.
            report.results.push_back({items[i], ItemOutcome::removed(0)});
        } else {
            report.results.push_back(
                {items[i], ItemOutcome::failed(result && !result->message.empty() ? result->message : notForgotten)});
        }
    }
    return report;
}

}  // namespace kiv
