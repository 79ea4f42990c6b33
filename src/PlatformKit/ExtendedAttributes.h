// Reading extended attributes without following a final link. The system's attribute names are the
// macOS ones ("com.apple.quarantine"); Linux keeps such attributes in the user namespace
// ("user.com.apple.quarantine"), so the Linux reader maps a name that has no namespace of its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::platform {

// "user." + name, unless the name already starts with a Linux namespace.
std::string linuxAttributeName(std::string_view name);

class ExtendedAttributeReader {
public:
    virtual ~ExtendedAttributeReader() = default;
    // The value's size, or -1 with errno.
    virtual ssize_t size(const std::string& path, const std::string& name) const = 0;
    // Reads up to `capacity` bytes; the number read, or -1 with errno (ERANGE when it grew).
    virtual ssize_t read(const std::string& path, const std::string& name, void* buffer, size_t capacity) const = 0;
};

class LinuxExtendedAttributeReader final : public ExtendedAttributeReader {
public:
    ssize_t size(const std::string& path, const std::string& name) const override;
    ssize_t read(const std::string& path, const std::string& name, void* buffer, size_t capacity) const override;
};

// Values of any size (Linux refuses 64 KiB and more), and a hook that runs between the size query
// and the read, to change a value in between.
class FakeExtendedAttributeReader final : public ExtendedAttributeReader {
public:
    void set(const std::string& path, const std::string& name, std::vector<std::uint8_t> value);
    void setAfterSizeQuery(std::function<void()> hook) { afterSize_ = std::move(hook); }
    ssize_t size(const std::string& path, const std::string& name) const override;
    ssize_t read(const std::string& path, const std::string& name, void* buffer, size_t capacity) const override;

private:
    mutable std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> values_;
    std::function<void()> afterSize_;
};

}  // namespace kiv::platform
