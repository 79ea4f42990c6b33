// What the root tool may touch for the one user a request names. It trusts nothing in the request:
// every removal and launch-item change is asked here first, and every refusal is a sentence for
// the user. Built once per run and then only read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "PlatformKit/StaticCode.h"
#include "SafetyKit/ProtectedPaths.h"

namespace kiv {

class PrivilegedPolicy {
public:
    struct AllowedRoot {
        std::string path;
        std::set<RemovalMethod> methods;
        bool directChildrenOnly = false;
        // A last check on the item; none means allowed.
        std::function<std::optional<std::string>(const std::string& path)> check;
    };

    // What the user database says about a user.
    struct UserRecord {
        std::string home;
        gid_t group = 0;
    };
    using UserLookup = std::function<std::optional<UserRecord>(std::uint32_t uid)>;
    // getpwuid_r.
    static std::optional<UserRecord> userDatabase(std::uint32_t uid);

    // None unless the uid belongs to an ordinary user with a usable, absolute home folder.
    static std::optional<PrivilegedPolicy> make(
        std::uint32_t uid, std::string_view systemRoot, const UserLookup& lookup = userDatabase,
        std::shared_ptr<const platform::StaticCodeChecking> code = platform::makeStaticCodeChecking());

    std::optional<std::string> refusal(std::string_view path, RemovalMethod method) const;
    std::optional<std::string> anchor(std::string_view path) const;
    std::optional<std::string> launchItemRefusal(std::string_view label, std::string_view plistPath,
                                                 std::string_view systemRoot) const;

    std::uint32_t uid() const { return uid_; }
    // The group that handed-over folders get.
    gid_t group() const { return group_; }
    const std::string& home() const { return home_; }
    const std::string& systemRoot() const { return systemRoot_; }
    const ProtectedPaths& protectedPaths() const { return protected_; }
    const std::vector<AllowedRoot>& roots() const { return roots_; }

    // The system root joined to a relative folder: "/" + folder for the root "/".
    static std::string join(std::string_view systemRoot, std::string_view relative);
    // Below means strictly inside, compared as plain text.
    static bool isBelow(std::string_view path, std::string_view root);

private:
    PrivilegedPolicy(std::uint32_t uid, gid_t group, std::string home, std::string systemRoot, ProtectedPaths paths);

    std::uint32_t uid_;
    gid_t group_;
    std::string home_;
    std::string systemRoot_;
    ProtectedPaths protected_;
    std::vector<AllowedRoot> roots_;
};

}  // namespace kiv
