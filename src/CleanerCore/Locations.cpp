/*
 * Builds folder paths from a home, a system root and a user id; the constructor standardizes both
 * paths before anything is appended to them.
 */
#include "CleanerCore/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "CleanerCore/Paths.h"

namespace kiv {

Locations::Locations(std::string_view homePath, std::string_view rootPath, std::uint32_t userID)
    : home_(Paths::standardized(homePath)), systemRoot_(Paths::standardized(rootPath)), userID_(userID) {}

Locations Locations::current() {
    std::string home;
    // An empty or relative HOME is passed over, since paths built on it would depend on the
    // working directory.
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* result = nullptr;
        // A user without an entry gives 0 with a null result, so both are tested. pw_dir points
        // into buf, so it is copied while buf exists.
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
            home = result->pw_dir;
        else
            home = "/";
    }
    return Locations(Paths::canonical(home), "/", static_cast<std::uint32_t>(getuid()));
}

std::string Locations::home(std::string_view relative) const { return Paths::appending(home_, relative); }
std::string Locations::system(std::string_view relative) const { return Paths::appending(systemRoot_, relative); }

}  // namespace kiv
