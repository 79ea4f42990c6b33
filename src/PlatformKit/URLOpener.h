// Opening an address with whatever the desktop has registered for it (the workspace's open-URL).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kiv::platform {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    // True when something took the address.
    virtual bool open(const std::string& url) = 0;
};

// xdg-open (or `program`), found on PATH, run without a shell. An exit within `patience` is the
// answer (status 0: opened); a program still running then has taken the address (xdg-open falling
// back to a browser may never return) and is reaped in the background, so the caller never waits
// longer than that.
inline constexpr std::chrono::milliseconds urlOpenerPatience{3000};
std::shared_ptr<URLOpener> makeDesktopURLOpener(std::string program = "xdg-open",
                                                std::chrono::milliseconds patience = urlOpenerPatience);

// Records every address and answers true for those listed in `accepted`.
class FakeURLOpener : public URLOpener {
public:
    std::vector<std::string> accepted;
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
        opened.push_back(url);
        for (const auto& a : accepted)
            if (a == url) return true;
        return false;
    }
};

}  // namespace kiv::platform
