/*
 * Shows a path in the desktop's file manager by making it absolute, turning it into a file URL and
 * passing that to dbus-send through the runner. Without a bus address, or when the command fails,
 * the URL of the enclosing folder goes to the opener instead. The factory without arguments finds
 * the bus from the environment once, so a viewer keeps the address it was made with.
 */
#include "PlatformKit/FileViewer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "CleanerCore/PercentEncoding.h"

namespace kiv::platform {

namespace {

constexpr const char* dbusSend = "/usr/bin/dbus-send";
// Long enough for the file manager to start when the bus has to launch it.
constexpr int replyTimeoutMs = 25000;
constexpr double toolTimeout = 30;

std::string absolute(const std::string& path) {
    if (path.starts_with('/')) return path;
    // As the platform makes a file URL of a relative path: against the working folder, no links
    // followed.
    std::error_code error;
    // The overload with an error code doesn't throw; on failure the path is simply rooted at "/",
    // so callers still get an absolute path.
    auto full = std::filesystem::absolute(std::filesystem::path(path), error);
    return error ? "/" + path : full.string();
}

// The folder holding the path; "/" holds itself.
std::string parentFolder(const std::string& path) {
    // Trailing slashes go first, or "/a/b/" would yield "/a/b" itself; stripped to "/a/b", it
    // gives "/a".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return p.substr(0, slash);
}

class DesktopFileViewer : public FileViewer {
public:
    DesktopFileViewer(std::shared_ptr<URLOpener> opener, std::optional<std::string> bus, Shell::Runner runner)
        : opener_(std::move(opener)), bus_(std::move(bus)), runner_(std::move(runner)) {
        // An empty runner means the real shell; tests can pass their own to see the arguments.
        if (!runner_)
            runner_ = [](const std::string& tool, const std::vector<std::string>& arguments) {
                return Shell::run(tool, arguments, toolTimeout, true);
            };
    }

    void reveal(const std::string& given) override {
        const std::string path = absolute(given);
        if (bus_ && !bus_->empty()) {
            // The address and the URL are arguments of their own; no shell sees them.
            auto out = runner_(dbusSend, {"--bus=" + *bus_, "--print-reply", "--reply-timeout=" + std::to_string(replyTimeoutMs),
                                          "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1.ShowItems",
                                          "array:string:" + fileManagerURL(path), "string:"});
            // Success ends here, so the folder is not opened a second time.
            if (out.succeeded()) return;
        }
        if (opener_) opener_->open(fileManagerURL(parentFolder(path)));
    }

private:
    std::shared_ptr<URLOpener> opener_;
    std::optional<std::string> bus_;
    Shell::Runner runner_;
};

}  // namespace

std::string fileManagerURL(const std::string& path) {
    // A path that is already absolute passes through unchanged, so reveal may resolve it first.
    // The listed characters stay as they are; the comma is left out on purpose, so "a,b" is sent
    // as "a%2Cb" and remains one array item.
    return "file://" + percentEncoded(absolute(path), "/-._~!$&'()*+;=:@");
}

std::optional<std::string> sessionBusAddress() {
    // A variable that is set but empty counts as unset and falls through to the socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        // Only an existing socket is accepted: with XDG_RUNTIME_DIR at /run/user/1000 the answer
        // is "unix:path=/run/user/1000/bus".
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return std::nullopt;
}

std::shared_ptr<FileViewer> makeDesktopFileViewer(std::shared_ptr<URLOpener> opener, std::optional<std::string> busAddress,
                                                  Shell::Runner runner) {
    return std::make_shared<DesktopFileViewer>(std::move(opener), std::move(busAddress), std::move(runner));
}

std::shared_ptr<FileViewer> makeDesktopFileViewer() {
    return makeDesktopFileViewer(makeDesktopURLOpener(), sessionBusAddress());
}

}  // namespace kiv::platform
