// One available update of an installed application: from the App Store, or a release of the
// application's own appcast feed.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "AppCatalogKit/InstalledApp.h"
#include "UpdatesEngine/AppcastItem.h"

namespace kiv {

struct AppUpdate {
    struct AppStore {
        platform::URL page;  // the application's store page
        bool operator==(const AppStore&) const = default;
    };
    struct Appcast {
        AppcastItem item;
        // The application's Ed25519 key as its Info.plist writes it (Base64), only when it decodes
        // to exactly 32 bytes.
        std::optional<std::string> publicKey;
        bool operator==(const Appcast&) const = default;
    };
    using Source = std::variant<AppStore, Appcast>;

    InstalledApp app;
    std::string currentVersion;
    std::string newVersion;
    Source source;

    const std::string& id() const { return app.path; }
    // Whether the in-place installer may be offered: a feed release, signed, for an app with a key.
    bool canInstallHere() const;
    bool operator==(const AppUpdate&) const = default;
};

}  // namespace kiv

template <>
struct std::hash<kiv::AppcastItem> {
    std::size_t operator()(const kiv::AppcastItem& item) const noexcept;
};

template <>
struct std::hash<kiv::AppUpdate> {
    std::size_t operator()(const kiv::AppUpdate& update) const noexcept;
};
