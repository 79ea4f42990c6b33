// The openbox window manager on the test's own X server, with its stock configuration, so that
// moves, resizes, minimising and full screen go through a real window manager. It ends with the
// test program, even one that crashed.
#pragma once

#include <sys/types.h>

#include <string>

namespace kiv::test {

class Openbox {
public:
    // Returns once the manager has claimed the display, or has failed to.
    explicit Openbox(const std::string& display);
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;
    bool running() const { return running_; }

private:
    void start(const std::string& display);

    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace kiv::test
