// Runs a piece of a test in a forked child: in a mount namespace of its own (to mount a tmpfs
// without touching the machine) and/or as the unprivileged user 65534 (root reads everything).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kiv::test {

struct ChildOptions {
    bool ownMounts = false;
    bool asNobody = false;
};

// The text `body` returns, or no value when the child failed (the reason goes to `failure`).
std::optional<std::string> runInChild(const ChildOptions& options, const std::function<std::string()>& body,
                                      std::string* failure = nullptr);

// Mounts a small tmpfs on `path`; only inside a child with ownMounts.
void mountTmpfs(const std::string& path);

}  // namespace kiv::test
