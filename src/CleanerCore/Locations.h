// Where the user's files are: the home folder, the system root and the user id, with the
// well-known folders beneath them. Tests build one from any home and system root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class Locations {
public:
    Locations(std::string_view home, std::string_view systemRoot, std::uint32_t userID);
    // The running process: $HOME (or the user database), canonicalised; "/"; the real user id.
    static Locations current();

    const std::string& home() const { return home_; }
    const std::string& systemRoot() const { return systemRoot_; }
    std::uint32_t userID() const { return userID_; }

    std::string home(std::string_view relative) const;
    std::string system(std::string_view relative) const;

    std::string library() const { return home("Library"); }
    std::string userCaches() const { return home("Library/Caches"); }
    std::string userLogs() const { return home("Library/Logs"); }
    std::string applicationSupport() const { return home("Library/Application Support"); }
    std::string preferences() const { return home("Library/Preferences"); }
    std::string containers() const { return home("Library/Containers"); }
    std::string groupContainers() const { return home("Library/Group Containers"); }
    std::string trash() const { return home(".Trash"); }
    std::string downloads() const { return home("Downloads"); }
    std::string desktop() const { return home("Desktop"); }
    std::string documents() const { return home("Documents"); }
    std::string userApplications() const { return home("Applications"); }
    std::string applications() const { return system("Applications"); }
    std::string volumes() const { return system("Volumes"); }
    std::string ownSupportFolder() const { return home("Library/Application Support/Kiv Tidewell"); }

    bool operator==(const Locations&) const = default;

private:
    std::string home_;
    std::string systemRoot_;
    std::uint32_t userID_;
};

}  // namespace kiv
