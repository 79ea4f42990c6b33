#include "PlatformKit/ToolRunner.h"

#include "PlatformKit/NetworkSetup.h"

namespace kiv::platform {

namespace {

Shell::Output unsupported(const std::string& tool) { return {1, tool + ": not supported here\n"}; }

Shell::Output ditto(const Shell::Runner& run, const std::vector<std::string>& a) {
    if (a.size() == 4 && a[0] == "-x" && a[1] == "-k")
        return run("/usr/bin/bsdtar", {"-x", "-f", a[2], "-C", a[3]});
    if (a.size() == 2 && !a[0].starts_with("-") && !a[1].starts_with("-"))
        return run("/bin/cp", {"-a", "-T", "--", a[0], a[1]});
    return unsupported("ditto");
}

Shell::Output hdiutil(const Shell::Runner& run, const std::vector<std::string>& a) {
    if (a.size() >= 4 && a[0] == "attach") {
        std::string mountPoint;
        for (size_t i = 1; i + 1 < a.size(); ++i)
            if (a[i] == "-mountpoint") mountPoint = a[i + 1];
        const std::string& image = a.back();
        if (mountPoint.empty() || image.starts_with("-")) return unsupported("hdiutil");
        return run("/usr/bin/7zz", {"x", "-y", "-bd", "-o" + mountPoint, "--", image});
    }
    if (a.size() == 3 && a[0] == "detach" && a[1] == "-force")
        return run("/bin/rm", {"-r", "-f", "--one-file-system", "--", a[2]});
    return unsupported("hdiutil");
}

}  // namespace

Shell::Runner makeToolRunner(Shell::Runner passOn) {
    return [passOn = std::move(passOn)](const std::string& tool, const std::vector<std::string>& arguments) {
        if (tool == "/usr/bin/ditto") return ditto(passOn, arguments);
        if (tool == "/usr/bin/hdiutil") return hdiutil(passOn, arguments);
        if (tool == networksetupPath) return networksetup(passOn, arguments);
        if (tool == "/usr/sbin/spctl") {
            if (!arguments.empty() && arguments[0] == "--assess") return Shell::Output(0, "");
            return unsupported("spctl");
        }
        return passOn(tool, arguments);
    };
}

}  // namespace kiv::platform
