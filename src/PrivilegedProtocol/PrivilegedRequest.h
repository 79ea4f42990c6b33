// The request that carries all administrator work of one batch to the root helper tool, and the
// answer that comes back. The app and the tool share these definitions; only PrivilegedCodec turns
// them into text and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CleanerCore/ScanItem.h"

namespace kiv {

enum class MaintenanceTask { freeMemory, flushDNS, reindexSpotlight, thinSnapshots, maintenanceScripts, resetHomePermissions };
inline constexpr std::array<MaintenanceTask, 6> allMaintenanceTasks = {
    MaintenanceTask::freeMemory,    MaintenanceTask::flushDNS,           MaintenanceTask::reindexSpotlight,
    MaintenanceTask::thinSnapshots, MaintenanceTask::maintenanceScripts, MaintenanceTask::resetHomePermissions};
std::string_view rawValue(MaintenanceTask t);
// The wire value doubles as the task's id.
inline std::string_view id(MaintenanceTask t) { return rawValue(t); }
std::optional<MaintenanceTask> maintenanceTaskFromRawValue(std::string_view raw);

enum class LaunchItemAction { disable, enable, remove };
inline constexpr std::array<LaunchItemAction, 3> allLaunchItemActions = {LaunchItemAction::disable, LaunchItemAction::enable,
                                                                         LaunchItemAction::remove};
std::string_view rawValue(LaunchItemAction a);
std::optional<LaunchItemAction> launchItemActionFromRawValue(std::string_view raw);

struct PrivilegedOperation {
    // Removes path the way method says, provided it is still the file with this device and inode.
    struct Remove {
        std::string path;
        std::int64_t device = 0;
        std::uint64_t inode = 0;
        RemovalMethod method = RemovalMethod::delete_;
        bool operator==(const Remove&) const = default;
    };
    struct RunTask {
        MaintenanceTask task = MaintenanceTask::freeMemory;
        bool operator==(const RunTask&) const = default;
    };
    struct LaunchItem {
        std::string label;
        std::string plistPath;
        LaunchItemAction action = LaunchItemAction::disable;
        bool operator==(const LaunchItem&) const = default;
    };
    struct ForgetWiFiNetwork {
        std::string name;
        bool operator==(const ForgetWiFiNetwork&) const = default;
    };
    struct DeleteLocalSnapshot {
        std::string date;
        bool operator==(const DeleteLocalSnapshot&) const = default;
    };
    using Value = std::variant<Remove, RunTask, LaunchItem, ForgetWiFiNetwork, DeleteLocalSnapshot>;

    Value value;

    PrivilegedOperation(Remove v) : value(std::move(v)) {}
    PrivilegedOperation(RunTask v) : value(v) {}
    PrivilegedOperation(LaunchItem v) : value(std::move(v)) {}
    PrivilegedOperation(ForgetWiFiNetwork v) : value(std::move(v)) {}
    PrivilegedOperation(DeleteLocalSnapshot v) : value(std::move(v)) {}

    template <typename T>
    const T* get() const { return std::get_if<T>(&value); }
    // "remove", "runTask", "launchItem", "forgetWiFiNetwork" or "deleteLocalSnapshot".
    std::string_view caseName() const;
    bool operator==(const PrivilegedOperation&) const = default;
};

struct PrivilegedRequest {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;  // written, never examined by readers
    std::uint32_t uid = 0;
    std::vector<PrivilegedOperation> operations;

    PrivilegedRequest(std::uint32_t uid_, std::vector<PrivilegedOperation> operations_)
        : uid(uid_), operations(std::move(operations_)) {}
    bool operator==(const PrivilegedRequest&) const = default;
};

struct PrivilegedResult {
    std::int64_t index = 0;
    bool ok = false;
    std::int64_t bytes = 0;
    std::string message;
    // Holding folder name + "/" + item name, inside the staging folder, when the item was staged.
    std::optional<std::string> stagedName;

    PrivilegedResult() = default;
    PrivilegedResult(std::int64_t index_, bool ok_, std::int64_t bytes_, std::string message_,
                     std::optional<std::string> stagedName_ = std::nullopt)
        : index(index_), ok(ok_), bytes(bytes_), message(std::move(message_)), stagedName(std::move(stagedName_)) {}
    bool operator==(const PrivilegedResult&) const = default;
};

struct PrivilegedResponse {
    std::vector<PrivilegedResult> results;

    PrivilegedResponse() = default;
    explicit PrivilegedResponse(std::vector<PrivilegedResult> results_) : results(std::move(results_)) {}
    // The result that answers operation `index`, matched by its index field, not its position.
    const PrivilegedResult* result(std::int64_t index) const;
    bool operator==(const PrivilegedResponse&) const = default;
};

}  // namespace kiv
