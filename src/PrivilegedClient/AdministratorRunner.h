// The app's only way to do work as root. One run prepares the Trash staging folder when the request
// needs it, hands the system a six-command script that copies the root helper tool into a fresh
// private folder, checks the copy against the tool this build produced and runs it with the
// encoded request, then reads the answer and moves staged items on into the user's Trash.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Elevator.h"
#include "PlatformKit/Trash.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"

namespace kiv {

// One administrator run at a time in the whole process, in the order they asked. A run holds its
// turn from the staging sweep to the finish, so no run can sweep away another run's staged items.
class AdministratorQueue {
public:
    static constexpr std::string_view label = "com.kiv.tidewell.administrator";
    static AdministratorQueue& shared();

    class Turn {
    public:
        explicit Turn(AdministratorQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        AdministratorQueue& queue_;
    };

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

// Absolute paths of the programs the script uses and the folder it makes its private folder in.
struct AdministratorScriptTools {
    std::string temporaryFolder = "/tmp";
    std::string mktemp = "/usr/bin/mktemp";
    std::string rm = "/bin/rm";
    std::string timeout = "/usr/bin/timeout";
    std::string dd = "/bin/dd";
    std::string wc = "/usr/bin/wc";
    std::string chmod = "/bin/chmod";
    std::string sha256sum = "/usr/bin/sha256sum";
    // How long the copy may take: a FIFO at the tool's path would block the read for ever.
    int copySeconds = 10;
};

class AdministratorRunner : public PrivilegedRunning {
public:
    static constexpr std::string_view copyName = "Kiv Tidewell Helper";
    // No real tool is near this size; a copy longer than it is refused with status 71.
    static constexpr std::int64_t maxToolBytes = 64 * 1024 * 1024;

    using ScriptTools = AdministratorScriptTools;

    // requirement: the code requirement text the shell chose, kept as data; on this platform the
    // copy is checked against toolSHA256, the digest of the tool this build produced.
    AdministratorRunner(std::string toolPath, std::string requirement, std::string toolSHA256, std::string home,
                        std::shared_ptr<OwnTrashMoves> trashMoves, std::shared_ptr<platform::Elevator> elevator,
                        std::shared_ptr<platform::Trash> trash, Clock clock = systemClock(), ScriptTools tools = {});

    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override;

    const std::string& toolPath() const { return toolPath_; }
    const std::string& requirement() const { return requirement_; }
    const std::string& home() const { return home_; }

    // The lower-case hex SHA-256 of the root helper tool built with this program.
    static std::string_view builtToolSHA256();
    static std::string shellCommand(const std::string& toolPath, const std::string& toolSHA256,
                                    const std::string& payload, const ScriptTools& tools = {});
    // A single-quoted shell word.
    static std::string quote(std::string_view text);

private:
    std::string toolPath_;
    std::string requirement_;
    std::string toolSHA256_;
    std::string home_;
    std::shared_ptr<OwnTrashMoves> trashMoves_;
    std::shared_ptr<platform::Elevator> elevator_;
    std::shared_ptr<platform::Trash> trash_;
    Clock clock_;
    ScriptTools tools_;
};

}  // namespace kiv
