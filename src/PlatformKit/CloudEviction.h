// Asking a cloud provider to drop the local copy of one of its files while the file stays in the
// cloud. No provider on this platform can do that, so its form always refuses.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kiv::platform {

// Why the local copy was kept; what() is the sentence to show.
class EvictionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EvictionError when the copy cannot be dropped. Callable from any thread.
using Evict = std::function<void(const std::string& path)>;

// This platform's eviction.
void evictUbiquitousItem(const std::string& path);

}  // namespace kiv::platform
