#include "PlatformKit/CodeSigning.h"

namespace kiv::platform {

void FakeCodeSigning::set(const std::string& path, SigningInformation information) {
    std::lock_guard<std::mutex> g(lock_);
    signatures_[path] = std::move(information);
}

std::optional<SigningInformation> FakeCodeSigning::signingInformation(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = signatures_.find(path);
    if (it == signatures_.end()) return std::nullopt;
    return it->second;
}

void FakeCodeSigning::setValidity(std::function<bool(const std::string& path)> check) {
    std::lock_guard<std::mutex> g(lock_);
    validity_ = std::move(check);
}

bool FakeCodeSigning::isValid(const std::string& path) const {
    std::function<bool(const std::string&)> check;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!validity_) return signatures_.count(path) > 0;
        check = validity_;
    }
    return check(path);
}

std::shared_ptr<const CodeSigning> makeCodeSigning() { return std::make_shared<LinuxCodeSigning>(); }

}  // namespace kiv::platform
