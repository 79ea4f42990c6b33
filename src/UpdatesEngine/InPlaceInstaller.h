// Installs a verified appcast update over the installed copy of an application: downloads the
// archive the feed names into a work folder of its own, checks its size and its Ed25519 signature
// against the key the installed app carries, unpacks it, makes sure it holds the same app from the
// same developer in a newer build that Gatekeeper accepts, and swaps the copies, the old one going
// to the user's Trash. Nothing outside the work folder changes before the swap, and every refusal
// is a sentence for the user.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "AppCatalogKit/AppReader.h"
#include "CleanerCore/Shell.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/Trash.h"
#include "UpdatesEngine/AppUpdate.h"

namespace kiv {

class InPlaceInstaller {
public:
    struct Installed {
        std::string version;  // the version now installed, as shown to people
        bool operator==(const Installed&) const = default;
    };
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    using Outcome = std::variant<Installed, Failed>;

    // Downloads an address into a file, refusing more than the given number of bytes; throws a
    // std::exception whose text is the sentence to show.
    using Download = std::function<void(const std::string& url, const std::string& file, std::int64_t maxBytes)>;
    using IsRunning = std::function<bool(const std::string& bundleID)>;
    using Progress = std::function<void(const std::string& step)>;

    // The platform facilities the swap and the checks need.
    struct Platform {
        std::shared_ptr<platform::Trash> trash;
        std::shared_ptr<const platform::CodeSigning> signing;
        AppReader reader;
    };

    static constexpr std::int64_t downloadLimit = 4'000'000'000;
    static constexpr std::uint32_t validityFlags =
        platform::checkAllArchitectures + platform::checkNestedCode + platform::strictValidation;

    InPlaceInstaller(std::string workFolder, Shell::Runner shell, Download download, IsRunning isRunning,
                     Platform platform);

    // The installer the app keeps: the folder "Updates" in its support folder, the system's tools,
    // the https-only download, and the running applications and Trash of the user at `home`.
    static InPlaceInstaller standard(const std::string& supportFolder, const std::string& home);

    // Blocks; never throws. `progress` hears each step's text as the step begins.
    Outcome install(const AppUpdate& update, const Progress& progress = {}) const;

    // The new application among the unpacked files of a download, or none: zip archives, disk
    // images and tar archives, told apart by the download's name.
    std::optional<std::string> unpack(const std::string& download, const std::string& into) const;

    // The first entry named "*.app" in a folder, else the first such name one folder down (hidden
    // folders, "__MACOSX" and "mount" not searched). Links are neither taken nor searched.
    static std::optional<std::string> findApp(const std::string& folder);

    // Whether the application at the path is validly signed by the developer team.
    bool isSignedBySameDeveloper(const std::string& path, const std::string& teamID) const;

private:
    Outcome run(const AppUpdate& update, const Progress& progress, const std::string& work) const;

    std::string workFolder_;
    Shell::Runner shell_;
    Download download_;
    IsRunning isRunning_;
    Platform platform_;
};

}  // namespace kiv
