// One installed application bundle (or audio plug-in bundle) as the whole app passes it around:
// listed by the Applications area, planned for removal by the uninstaller, matched against launch
// items and leftover files. AppReader builds it from the bundle on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"

namespace kiv {

struct InstalledApp {
    std::string path;
    std::string name;
    std::optional<std::string> bundleID;
    std::optional<std::string> version;
    std::optional<std::string> executableName;
    std::optional<std::string> teamID;
    bool isApple = false;
    bool hasSignatureIssue = false;
    bool isAppStore = false;
    std::set<std::string> architectures;
    bool isOwnedByRoot = false;
    std::optional<Date> lastOpened;
    std::optional<Date> modified;
    std::optional<std::int64_t> bytes;
    std::vector<std::string> appGroups;
    std::vector<std::string> embeddedBundleIDs;
    std::vector<std::string> privilegedHelpers;
    std::optional<std::string> maker;

    const std::string& id() const { return path; }
    bool isAudioPlugIn() const;
    // Built for Intel alone: known architectures, none of them arm64.
    bool isIntelOnly() const;
    // Never opened as far as the system knows, or last opened more than `days` days before `now`.
    bool isUnused(int days, Date now) const;
    bool operator==(const InstalledApp&) const = default;
};

// Whether the lower-cased path extension is one of an audio plug-in bundle's: "component", "vst",
// "vst3" or "aaxplugin".
bool hasAudioPlugInExtension(std::string_view path);

// The maker named in a copyright text ("Copyright © 2020-2024 Firm Inc. All rights reserved."
// gives "Firm Inc"), or nothing when fewer than 2 or more than 60 characters remain.
std::optional<std::string> makerFromCopyright(std::string_view copyright);

}  // namespace kiv

// Covers every field, as equality does, so records can key hashed sets.
template <>
struct std::hash<kiv::InstalledApp> {
    std::size_t operator()(const kiv::InstalledApp& app) const noexcept;
};
