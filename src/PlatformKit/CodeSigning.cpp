/*
 * Keeps signing information by path for the fake and checks one fixed form of requirement against
 * a code's team; the factory hands out the Linux form instead. The mutex covers the stored tables
 * but is released before a caller's validity check runs or a team file is read.
 */
#include "PlatformKit/CodeSigning.h"

#include <fstream>
#include <sstream>
#include <string_view>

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
        // Copied so that the check runs unlocked and may itself call this object without deadlock.
        check = validity_;
    }
    return check(path);
}

StaticCodeCheck FakeCodeSigning::validate(const std::string& path, const std::string& requirement,
                                          std::uint32_t flags) const {
    std::optional<std::string> team;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded before the requirement is parsed, so refused ones are listed too.
        validations_.push_back({path, requirement, flags});
        auto it = signatures_.find(path);
        if (it != signatures_.end() && it->second.teamIdentifier)
            if (const std::string* t = it->second.teamIdentifier->text()) team = *t;
    }
    constexpr std::string_view prefix = "anchor apple generic and certificate leaf[subject.OU] = \"";
    // The extra character is the closing quote; without it the prefix alone would pass, its own
    // last quote taken for the closing one.
    if (requirement.size() < prefix.size() + 1 || requirement.compare(0, prefix.size(), prefix) != 0 ||
        requirement.back() != '"')
        return StaticCodeCheck::noRequirement;
    const std::string wanted = requirement.substr(prefix.size(), requirement.size() - prefix.size() - 1);
    // A quote inside means more text follows the team, such as a further clause.
    if (wanted.find('"') != std::string::npos) return StaticCodeCheck::noRequirement;
    if (!team) {
        std::ifstream in(path + "/Contents/_CodeSignature/team");
        if (!in) return StaticCodeCheck::noCode;
        // The file's whole text is the team, so a trailing line break counts in the comparison.
        std::ostringstream text;
        text << in.rdbuf();
        team = text.str();
    }
    return *team == wanted ? StaticCodeCheck::satisfied : StaticCodeCheck::notSatisfied;
}

std::vector<FakeCodeSigning::Validation> FakeCodeSigning::validations() const {
    std::lock_guard<std::mutex> g(lock_);
    return validations_;
}

std::shared_ptr<const CodeSigning> makeCodeSigning() { return std::make_shared<LinuxCodeSigning>(); }

}  // namespace kiv::platform
