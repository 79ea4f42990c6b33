#include "Fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

std::string sizedFile(const std::string& path, std::int64_t bytes) {
    writeFile(path);
    if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("truncate " + path);
    return path;
}

std::string filledFile(const std::string& path, std::int64_t bytes) {
    return writeFile(path, std::string(static_cast<size_t>(bytes), 'k'));
}

void setModified(const std::string& path, Date when) {
    double s = secondsSince1970(when);
    timespec t{static_cast<time_t>(std::floor(s)), 0};
    timespec times[2] = {t, t};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

ScanContext contextFor(const std::string& home) {
    return ScanContext{Locations(home, home + "/system-root", 501), true, {}, {}, ScanPreferences()};
}

}  // namespace kiv::test
