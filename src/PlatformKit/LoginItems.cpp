/*
 * Starts the program at login through a desktop entry in the autostart folder. The entry file is
 * the only state: registering writes it, unregistering deletes it, and status looks for it on disk
 * each time, so changes made by others are seen. Failures of registering and unregistering are
 * thrown with the path and the system's error text.
 */
#include "PlatformKit/LoginItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv::platform {

namespace {

void makeFolders(const std::string& path) {
    // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
    // name before the leading slash, and folders that already exist are fine.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                throw std::runtime_error(part + ": " + std::strerror(errno));
        }
}

class AutostartLoginItem : public LoginItemService {
public:
    AutostartLoginItem(std::string folder, std::string name, std::string program)
        : folder_(std::move(folder)), file_(folder_ + "/" + name), program_(std::move(program)) {}

    LoginItemStatus status() override {
        struct stat st{};
        // A symbolic link under this name counts as not registered, because lstat looks at the
        // link itself.
        return ::lstat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? LoginItemStatus::enabled
                                                                       : LoginItemStatus::notRegistered;
    }

    void registerService() override {
        makeFolders(folder_);
        std::string text = "[Desktop Entry]\nType=Application\nName=Kiv Tidewell\nExec=" + desktopExecValue(program_) +
                           "\nX-GNOME-Autostart-enabled=true\n";
        // Written beside the entry and renamed over it, so a half-written entry never starts anything.
        std::string temp = file_ + ".new";
        // A leftover temporary file is emptied and reused, while a link in its place makes the
        // open fail.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
        bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // close comes first in the condition so that the descriptor is released even after a
        // failed write.
        ok = ::close(fd) == 0 && ok;
        if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
            // Saved at once, as unlink may overwrite errno.
            int e = errno;
            ::unlink(temp.c_str());
            throw std::runtime_error(file_ + ": " + std::strerror(e));
        }
    }

    void unregisterService() override {
        // An entry that is already gone counts as success, so unregistering twice is harmless.
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(file_ + ": " + std::strerror(errno));
    }

private:
    std::string folder_;
    std::string file_;
    std::string program_;
};

}  // namespace

std::string desktopExecValue(const std::string& program) {
    // Quoted argument rules of the desktop entry format, then its string escaping of backslashes.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // The second pass doubles the backslashes the first one added: a$b becomes a\$b, then a\\$b. A
    // backslash in the program's path therefore ends up as four.
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';  // a literal percent sign in Exec is written twice
        value += c;
    }
    return value;
}

std::string defaultAutostartFolder(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty setting is ignored in favour of the folder under home.
    if (config && config[0] == '/') return std::string(config) + "/autostart";
    return home + "/.config/autostart";
}

std::shared_ptr<LoginItemService> makeAutostartLoginItem(std::string autostartFolder, std::string desktopName,
                                                         std::string program) {
    return std::make_shared<AutostartLoginItem>(std::move(autostartFolder), std::move(desktopName), std::move(program));
}

}  // namespace kiv::platform
