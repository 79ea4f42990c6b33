// An X server of the test's own, on a display number it picks itself, so that parallel runs (of
// this suite or anyone else's) never race for one. It stops when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace kiv::test {

class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kiv::test
