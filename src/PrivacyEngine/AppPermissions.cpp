/*
 * Turns the system's privacy databases into one scan category and takes back single grants with
 * the reset tool. category reads both databases through rows, keeps the allowed grants whose
 * client does not start with com.apple., and groups them by service under the names title gives.
 * An item's key, such as tcc:kTCCServiceCamera|com.example.app, links the two halves: reset gets
 * the service and the client back from it alone. A change to the key's form therefore has to be
 * made on both sides.
 */
#include "PrivacyEngine/AppPermissions.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "CleanerCore/Unicode.h"
#include "PrivacyEngine/Browser.h"

namespace kiv::AppPermissions {

namespace {

constexpr const char* explanation =
    "Apps you allowed to use the camera, the microphone, your files and more. Resetting a permission makes the app "
    "ask again next time. Nothing is ticked.";

std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ScanCategory emptyCategory() {
    ScanCategory c;
    c.id = "permissions";
    c.title = "App permissions";
    c.symbol = "hand.raised";
    c.explanation = explanation;
    return c;
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& serviceTitles() {
    static const std::map<std::string, std::string, std::less<>> titles{
        {"kTCCServiceCamera", "Camera"},
        {"kTCCServiceMicrophone", "Microphone"},
        {"kTCCServiceScreenCapture", "Screen recording"},
        {"kTCCServiceAccessibility", "Accessibility"},
        {"kTCCServiceSystemPolicyAllFiles", "Full Disk Access"},
        {"kTCCServiceListenEvent", "Input monitoring"},
        {"kTCCServicePostEvent", "Control of keyboard and mouse"},
        {"kTCCServiceAddressBook", "Contacts"},
        {"kTCCServiceCalendar", "Calendars"},
        {"kTCCServiceReminders", "Reminders"},
        {"kTCCServicePhotos", "Photos"},
        {"kTCCServiceAppleEvents", "Control of other apps"},
        {"kTCCServiceSystemPolicyDesktopFolder", "Desktop folder"},
        {"kTCCServiceSystemPolicyDocumentsFolder", "Documents folder"},
        {"kTCCServiceSystemPolicyDownloadsFolder", "Downloads folder"},
        {"kTCCServiceSystemPolicyRemovableVolumes", "Removable drives"},
        {"kTCCServiceSystemPolicyNetworkVolumes", "Network drives"},
        {"kTCCServiceBluetoothAlways", "Bluetooth"},
        {"kTCCServiceSpeechRecognition", "Speech recognition"},
        {"kTCCServiceMediaLibrary", "Media library"},
        {"kTCCServiceDeveloperTool", "Developer tools"},
        {"kTCCServiceSystemPolicyAppBundles", "App management"},
    };
    return titles;
}

std::string title(std::string_view service) {
    const auto& titles = serviceTitles();
    // The map's std::less<> lets find take the string_view without building a string. A service
    // missing from the table still gets a name: kTCCServiceFoo becomes Foo.
    if (auto it = titles.find(service); it != titles.end()) return it->second;
    if (service.starts_with(servicePrefix)) service.remove_prefix(std::string_view(servicePrefix).size());
    return std::string(service);
}

std::vector<Row> rows(const std::string& path) {
    std::vector<Row> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it has to be closed here
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT service, client, client_type, auth_value FROM access", -1, &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }
    // Any result other than a row, an error included, ends the loop, and the rows read so far are
    // returned.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* service = sqlite3_column_text(statement, 0);
        const auto* client = sqlite3_column_text(statement, 1);
        // SQL NULL comes back as a null pointer, from which no std::string may be built.
        if (!service || !client) continue;
        const auto authValue = sqlite3_column_int64(statement, 3);
        // SQLite's text pointers last only until the next step, so the row takes its own copies
        // here.
        out.push_back({reinterpret_cast<const char*>(service), reinterpret_cast<const char*>(client),
                       sqlite3_column_int64(statement, 2), authValue == 2 || authValue == 3});
    }
    // The statement goes before the connection: sqlite3_close refuses while a statement is still
    // open and would leave the handle behind.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

std::optional<ScanCategory> category(const ScanContext& context, const std::string& ownBundleID, AppNames& appNames) {
    ScanCategory result = emptyCategory();
    if (!context.hasFullDiskAccess) {
        result.lock = Requirement::fullDiskAccess;
        return result;
    }
    std::set<std::string> seen;
    std::map<std::string, std::vector<ScanItem>> byService;
    for (const auto& database : {context.locations.home(databasePath), context.locations.system(databasePath)}) {
        for (const auto& row : rows(database)) {
            if (!row.allowed || row.client.starts_with("com.apple.")) continue;
            std::string key = row.service + "|" + row.client;
            // The same service and client can stand in both databases; the first allowed row makes
            // the item, and later ones are dropped so that no key appears twice.
            if (!seen.insert(key).second) continue;
            const std::string serviceTitle = title(row.service);
            std::string name, subtitle = serviceTitle;
            ItemFlags flags;
            std::optional<std::string> iconPath;
            if (row.clientType != 0) {
                // A program, not an app: the system's settings are the only place to change it.
                name = lastComponent(row.client);
                subtitle += " \u00b7 change it in System Settings";
                flags.rawValue = ItemFlags::locked;
                iconPath = row.client;
            } else {
                // The app's own grants are listed but locked, so the user sees them without being
                // offered their reset.
                if (row.client == ownBundleID) {
                    subtitle += " \u00b7 Kiv Tidewell needs this";
                    flags.rawValue = ItemFlags::locked;
                }
                // An app whose name cannot be found is shown by its bundle identifier.
                name = appNames.name(row.client).value_or(row.client);
                iconPath = appNames.appURL(row.client);
            }
            // The prefix is added only now because seen compares the bare service and client. The
            // finished key serves as both the item's id and its path, and reset reads the path.
            key = keyPrefix + key;
            byService[row.service].emplace_back(key, name, subtitle, 0, SafetyLevel::review, RemovalMethod::delete_,
                                                Privilege::user, ruleID, key,
                                                name + " may use: " + serviceTitle +
                                                    ". After a reset, the app asks you again.",
                                                std::nullopt, flags, std::nullopt, std::nullopt, iconPath);
        }
    }
    if (byService.empty()) return std::nullopt;

    // Byte order of UTF-8 is code point order: compared as canonical forms, upper-case letters
    // come before lower-case ones.
    std::vector<std::pair<std::string, ScanGroup>> groups;
    for (auto& [service, items] : byService) {
        // Titles are compared in NFC so that an accented letter sorts the same whether stored as
        // one code point or two. Equal titles keep the order in which the databases gave them.
        std::stable_sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) {
            return Unicode::nfc(a.title) < Unicode::nfc(b.title);
        });
        const std::string serviceTitle = title(service);
        // The normalised title is kept beside the group as its sort key, so it is worked out once
        // and not in each comparison.
        groups.push_back({Unicode::nfc(serviceTitle), ScanGroup{service, serviceTitle, std::nullopt, std::move(items)}});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& g : groups) result.groups.push_back(std::move(g.second));
    return result;
}

// Checks come before the dry run answer, so a dry run skips the same items a real run would. Freed
// bytes are 0 because a permission takes no space of its own.
ItemOutcome reset(const ScanItem& item, const Shell::Runner& shell, bool dryRun) {
    const std::string_view key = item.path;
    // With one split, tcc:kTCCServiceCamera|com.example.app gives kTCCServiceCamera and
    // com.example.app. The min keeps substr from throwing on a path shorter than the prefix.
    const auto parts = splitDroppingEmpty(key.substr(std::min(key.size(), std::string_view(keyPrefix).size())), '|', 1);
    if (parts.size() != 2 || !parts[0].starts_with(servicePrefix)) return ItemOutcome::skipped(cannotReset);
    // The tool takes the service without its prefix, here Camera. A service that is only the
    // prefix leaves an empty string, which isSafeArgument turns down.
    const std::string service = parts[0].substr(std::string_view(servicePrefix).size());
    const std::string& client = parts[1];
    // A client that is a program's path contains a slash and is refused here, even if its locked
    // flag was ignored.
    if (!isSafeArgument(service) || !isSafeArgument(client)) return ItemOutcome::skipped(cannotReset);
    if (dryRun) return ItemOutcome::removed(0);
    if (shell(resetTool, {"reset", service, client}).status == 0) return ItemOutcome::removed(0);
    return ItemOutcome::failed(resetFailed);
}

bool isSafeArgument(std::string_view text) {
    if (text.empty()) return false;
    // The ranges are spelled out because std::isalnum depends on the locale and is undefined for
    // negative char values.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

}  // namespace kiv::AppPermissions
