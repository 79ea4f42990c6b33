// The root tool's command runner on this system: networksetup, which Linux lacks, is answered by
// the same nmcli form as the app's tool runner uses; every other command goes to the runner inside.
#pragma once

#include <memory>

#include "PrivilegedService/CommandRunning.h"

namespace kiv {

class PlatformCommandRunner final : public CommandRunning {
public:
    explicit PlatformCommandRunner(std::shared_ptr<CommandRunning> inner);

    std::int32_t run(const std::vector<std::string>& arguments) override;
    CapturedOutput capture(const std::vector<std::string>& arguments) override;

private:
    std::shared_ptr<CommandRunning> inner_;
};

}  // namespace kiv
