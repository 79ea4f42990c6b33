// Opening an address with whatever the desktop has registered for it (the workspace's open-URL).
#pragma once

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

// xdg-open, found on PATH, run without a shell; its exit status is the answer.
std::shared_ptr<URLOpener> makeDesktopURLOpener();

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
