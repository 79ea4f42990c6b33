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

std::shared_ptr<const CodeSigning> makeCodeSigning() { return std::make_shared<LinuxCodeSigning>(); }

}  // namespace kiv::platform
