// Stand-in abilities for the server's tests: each answers with the text of its own call, so a
// reply shows which ability ran with which arguments. The health answer and the explanation can
// be scripted, and the junk scan counts its calls and can be held in the middle.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "MCPServerKit/MCPServer.h"

namespace kiv::test {

class StandInAbilities : public EchoAbilities {
public:
    std::optional<AbilityAnswer> healthAnswer;
    std::function<AbilityAnswer(const std::string&)> explainAnswer;
    std::function<void()> duringJunk;
    mutable std::atomic<int> junkCalls{0};

    AbilityAnswer health() const override { return healthAnswer ? *healthAnswer : EchoAbilities::health(); }
    AbilityAnswer explain(const std::string& path) const override {
        return explainAnswer ? explainAnswer(path) : EchoAbilities::explain(path);
    }
    AbilityAnswer junk() const override {
        ++junkCalls;
        if (duringJunk) duringJunk();
        return EchoAbilities::junk();
    }
};

inline constexpr const char* serverVersion = "9.9";

}  // namespace kiv::test
