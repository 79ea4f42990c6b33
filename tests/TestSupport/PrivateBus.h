// A D-Bus session bus of the test's own, listening in a folder the test gives it; it stops when
// the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace kiv::test {

class PrivateBus {
public:
    explicit PrivateBus(const std::string& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // The bus's address, or empty when dbus-daemon did not start.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace kiv::test
