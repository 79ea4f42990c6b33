// Whether an app bundle carries the platform maker's own code signature ("anchor apple"). The root
// tool's policy keeps such apps out of reach. On Linux no bundle carries that signature, so the
// Linux implementation never finds a code object; tests use the fake.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace kiv::platform {

enum class StaticCodeCheck {
    noCode,          // no code object could be made for the path
    noRequirement,   // the requirement could not be made
    satisfied,       // the code is signed by the platform's maker
    notSatisfied,    // any other signature, or none that validates
};

class StaticCodeChecking {
public:
    virtual ~StaticCodeChecking() = default;
    // Checks the bundle at the path against "anchor apple", validating neither the executable nor
    // the resources.
    virtual StaticCodeCheck checkAppleAnchor(const std::string& bundlePath) const = 0;
};

class LinuxStaticCode final : public StaticCodeChecking {
public:
    StaticCodeCheck checkAppleAnchor(const std::string& bundlePath) const override;
};

class FakeStaticCode final : public StaticCodeChecking {
public:
    // Paths not listed answer noCode.
    std::map<std::string, StaticCodeCheck> answers;
    StaticCodeCheck checkAppleAnchor(const std::string& bundlePath) const override;
};

std::shared_ptr<const StaticCodeChecking> makeStaticCodeChecking();

}  // namespace kiv::platform
