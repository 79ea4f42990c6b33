/*
 * Reads extended attributes with the calls that do not follow a final link, and offers a fake with
 * the same error convention of -1 and errno. A caller asks for the size first, then reads into a
 * buffer of that size. The value can change between the two calls, which the fake imitates with a
 * hook.
 */
#include "PlatformKit/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace kiv::platform {

std::string linuxAttributeName(std::string_view name) {
    // The dot is part of the match: "user.note" stays as it is, while "username" becomes
    // "user.username".
    for (std::string_view ns : {"user.", "trusted.", "security.", "system."})
        if (name.substr(0, ns.size()) == ns) return std::string(name);
    return "user." + std::string(name);
}

ssize_t LinuxExtendedAttributeReader::size(const std::string& path, const std::string& name) const {
    // A capacity of 0 asks for the length only, and nothing is written.
    return ::lgetxattr(path.c_str(), linuxAttributeName(name).c_str(), nullptr, 0);
}

ssize_t LinuxExtendedAttributeReader::read(const std::string& path, const std::string& name, void* buffer,
                                           size_t capacity) const {
    return ::lgetxattr(path.c_str(), linuxAttributeName(name).c_str(), buffer, capacity);
}

void FakeExtendedAttributeReader::set(const std::string& path, const std::string& name,
                                      std::vector<std::uint8_t> value) {
    std::lock_guard g(lock_);
    values_[{path, name}] = std::move(value);
}

ssize_t FakeExtendedAttributeReader::size(const std::string& path, const std::string& name) const {
    ssize_t result;
    {
        std::lock_guard g(lock_);
        auto it = values_.find({path, name});
        if (it == values_.end()) {
            errno = ENODATA;
            return -1;
        }
        result = static_cast<ssize_t>(it->second.size());
    }
    // Runs after the lock is released, so the hook can call `set` without a deadlock. A missing
    // value returns earlier and does not reach it.
    if (afterSize_) afterSize_();
    return result;
}

ssize_t FakeExtendedAttributeReader::read(const std::string& path, const std::string& name, void* buffer,
                                          size_t capacity) const {
    std::lock_guard g(lock_);
    auto it = values_.find({path, name});
    if (it == values_.end()) {
        errno = ENODATA;
        return -1;
    }
    // A value that grew since the size query is refused whole, as lgetxattr does, and not cut
    // short.
    if (it->second.size() > capacity) {
        errno = ERANGE;
        return -1;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!it->second.empty()) std::memcpy(buffer, it->second.data(), it->second.size());
    return static_cast<ssize_t>(it->second.size());
}

}  // namespace kiv::platform
