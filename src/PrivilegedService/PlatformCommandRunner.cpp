/*
 * Turns networksetup commands into nmcli calls and passes everything else on unchanged; both kinds
 * end at the same inner runner.
 */
#include "PrivilegedService/PlatformCommandRunner.h"

#include "PlatformKit/NetworkSetup.h"

namespace kiv {

PlatformCommandRunner::PlatformCommandRunner(std::shared_ptr<CommandRunning> inner) : inner_(std::move(inner)) {}

std::int32_t PlatformCommandRunner::run(const std::vector<std::string>& arguments) {
    // Goes through capture so that both entry points share one translation; the text is dropped.
    if (!arguments.empty() && arguments[0] == platform::networksetupPath) return capture(arguments).status;
    return inner_->run(arguments);
}

CapturedOutput PlatformCommandRunner::capture(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0] != platform::networksetupPath) return inner_->capture(arguments);
    // nmcli's listings are read from its standard output alone.
    const Shell::Runner nmcli = [this](const std::string& tool, const std::vector<std::string>& rest) {
        // The inner runner expects the tool as element 0, so it goes back in front of its
        // arguments.
        std::vector<std::string> command{tool};
        command.insert(command.end(), rest.begin(), rest.end());
        CapturedOutput out = inner_->capture(command);
        return Shell::Output(out.status, std::move(out.output));
    };
    // Skipping element 0 is valid because an empty list has already returned above.
    Shell::Output out = platform::networksetup(nmcli, {arguments.begin() + 1, arguments.end()});
    return {out.status, std::move(out.text)};
}

}  // namespace kiv
