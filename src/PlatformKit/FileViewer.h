// Showing a file in the desktop's file manager, in a window of its folder with that one item
// selected (the workspace's "activate file viewer selecting" on the app's platform).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Shell.h"
#include "PlatformKit/URLOpener.h"

namespace kiv::platform {

class FileViewer {
public:
    virtual ~FileViewer() = default;
    // Nothing is reported: a path that does not exist is whatever the file manager makes of it.
    // May block while the file manager starts; callers on the main thread hand it to a worker.
    virtual void reveal(const std::string& path) = 0;
};

// The freedesktop file manager interface, org.freedesktop.FileManager1.ShowItems, on the session
// bus at `busAddress`, called through dbus-send with the path's file URL. When no bus is given, or
// the call fails (no such service on the bus), `opener` opens the path's folder instead.
std::shared_ptr<FileViewer> makeDesktopFileViewer(std::shared_ptr<URLOpener> opener,
                                                  std::optional<std::string> busAddress,
                                                  Shell::Runner runner = nullptr);
// The session bus of the environment, and the desktop's URL opener.
std::shared_ptr<FileViewer> makeDesktopFileViewer();

// DBUS_SESSION_BUS_ADDRESS, else the bus socket in XDG_RUNTIME_DIR when there is one.
std::optional<std::string> sessionBusAddress();

// The path's file URL as ShowItems receives it: every byte outside the URL's plain characters
// percent-encoded, commas included (dbus-send splits array items at them).
std::string fileManagerURL(const std::string& path);

// Records every path; callers may reveal from a worker while a test reads.
class FakeFileViewer : public FileViewer {
public:
    void reveal(const std::string& path) override {
        std::lock_guard g(lock_);
        revealed_.push_back(path);
    }
    std::vector<std::string> revealed() const {
        std::lock_guard g(lock_);
        return revealed_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> revealed_;
};

}  // namespace kiv::platform
