// Where the live facts are read from. The kernel's views of the machine are file trees, so a test
// hands in fixture trees in place of the real /proc and /sys.
#pragma once

#include <string>

namespace kiv {

struct SystemSources {
    std::string proc = "/proc";
    std::string sys = "/sys";
};

}  // namespace kiv
