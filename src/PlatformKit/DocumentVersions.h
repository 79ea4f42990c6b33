// The file system's store of a document's older versions: what it keeps of one file, and dropping
// all of it while the document itself stays. Linux keeps no such store, so its form says it is
// unavailable and every question gets nothing; tests hand in a fake.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kiv::platform {

class DocumentVersions {
public:
    struct Version {
        // The version's allocated size on disk; none when it cannot be read.
        std::optional<std::int64_t> allocatedBytes;
        bool operator==(const Version&) const = default;
    };

    virtual ~DocumentVersions() = default;
    // False when this system keeps no versions at all, so there is nothing to look for.
    virtual bool isAvailable() const = 0;
    // The versions kept of the file at `path` other than its current one.
    virtual std::vector<Version> otherVersions(const std::string& path) const = 0;
    // Drops every other version of the file; false when the store refused.
    virtual bool removeOtherVersions(const std::string& path) const = 0;
};

// This platform's store: there is none.
class NoDocumentVersions final : public DocumentVersions {
public:
    bool isAvailable() const override { return false; }
    std::vector<Version> otherVersions(const std::string&) const override { return {}; }
    bool removeOtherVersions(const std::string&) const override { return false; }
};

std::shared_ptr<const DocumentVersions> systemDocumentVersions();

// For tests: versions set per path, a record of every path asked about, and removals that fail for
// the paths in `failing`.
class FakeDocumentVersions final : public DocumentVersions {
public:
    void set(const std::string& path, std::vector<Version> versions);
    void failRemovalOf(const std::string& path);

    bool isAvailable() const override { return true; }
    std::vector<Version> otherVersions(const std::string& path) const override;
    bool removeOtherVersions(const std::string& path) const override;

    std::vector<std::string> asked() const;
    std::vector<std::string> removed() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::vector<Version>> versions_;
    std::set<std::string> failing_;
    mutable std::vector<std::string> asked_;
    mutable std::vector<std::string> removed_;
};

}  // namespace kiv::platform
