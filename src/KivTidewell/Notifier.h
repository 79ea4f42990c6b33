// Where the shell's local notifications go: a kind that names what is announced, its texts, what a
// click should open, and how long the same kind stays quiet after it was posted.
#pragma once

#include <map>
#include <string>

#include "CleanerCore/Date.h"

namespace kiv {

class Notifier {
public:
    virtual ~Notifier() = default;
    // On the main thread.
    virtual void post(const std::string& kind, const std::string& title, const std::string& body,
                      const std::map<std::string, std::string>& userInfo, Seconds every) = 0;
};

// Posts nothing; the app's until its alerts are in place.
class SilentNotifier final : public Notifier {
public:
    void post(const std::string&, const std::string&, const std::string&, const std::map<std::string, std::string>&,
              Seconds) override {}
};

}  // namespace kiv
