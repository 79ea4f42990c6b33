// What this platform's file system cannot say about a file: the metadata index's date of last use
// and the mark of a cloud-only (dataless) file. Linux keeps neither, so its form answers "none";
// tests hand in the fake.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "CleanerCore/Date.h"

namespace kiv::platform {

class FileMetadataSource {
public:
    virtual ~FileMetadataSource() = default;
    virtual std::optional<Date> lastUsedDate(const std::string& path) const = 0;
    virtual bool isDataless(const std::string& path) const = 0;
};

class LinuxFileMetadataSource final : public FileMetadataSource {
public:
    std::optional<Date> lastUsedDate(const std::string&) const override { return std::nullopt; }
    bool isDataless(const std::string&) const override { return false; }
};

class FakeFileMetadataSource final : public FileMetadataSource {
public:
    void setLastUsedDate(const std::string& path, Date date);
    void setDataless(const std::string& path, bool dataless);
    std::optional<Date> lastUsedDate(const std::string& path) const override;
    bool isDataless(const std::string& path) const override;

private:
    mutable std::mutex lock_;
    std::map<std::string, Date> lastUsed_;
    std::set<std::string> dataless_;
};

}  // namespace kiv::platform
