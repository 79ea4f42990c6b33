/*
 * Hands out the store that keeps no versions, and implements the fake used in its place. The
 * fake's methods share one mutex, and its const queries also write to the logs that asked and
 * removed return as copies.
 */
#include "PlatformKit/DocumentVersions.h"

namespace kiv::platform {

std::shared_ptr<const DocumentVersions> systemDocumentVersions() {
    // Made on the first call and shared by all callers after that.
    static const auto store = std::make_shared<const NoDocumentVersions>();
    return store;
}

void FakeDocumentVersions::set(const std::string& path, std::vector<Version> versions) {
    std::lock_guard g(lock_);
    versions_[path] = std::move(versions);
}

void FakeDocumentVersions::failRemovalOf(const std::string& path) {
    std::lock_guard g(lock_);
    failing_.insert(path);
}

std::vector<DocumentVersions::Version> FakeDocumentVersions::otherVersions(const std::string& path) const {
    std::lock_guard g(lock_);
    asked_.push_back(path);
    auto it = versions_.find(path);
    return it == versions_.end() ? std::vector<Version>{} : it->second;
}

bool FakeDocumentVersions::removeOtherVersions(const std::string& path) const {
    std::lock_guard g(lock_);
    // A refused removal is not logged. A granted one is only logged: the versions set for the path
    // stay.
    if (failing_.contains(path)) return false;
    removed_.push_back(path);
    return true;
}

std::vector<std::string> FakeDocumentVersions::asked() const {
    std::lock_guard g(lock_);
    return asked_;
}

std::vector<std::string> FakeDocumentVersions::removed() const {
    std::lock_guard g(lock_);
    return removed_;
}

}  // namespace kiv::platform
