#include "AppCatalogKit/AppReader.h"

#include "AppCatalogKit/FolderNames.h"
#include "AppCatalogKit/MachO.h"
#include "AppCatalogKit/SigningFacts.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/ScanItem.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

// Where a bundle ships the bundles it carries, in the order their identifiers are listed.
constexpr const char* embeddedBundleFolders[] = {
    "Contents/Library/LoginItems",       "Contents/PlugIns", "Contents/XPCServices",
    "Contents/Library/SystemExtensions", "Contents/Helpers", "Contents/Library/LaunchServices",
};

std::optional<std::string> textOf(const platform::PropertyList& info, const char* key) {
    if (const std::string* value = info.text(key)) return *value;
    return std::nullopt;
}

// Serves the app itself and the bundles it carries alike. A property list whose root is not a
// dictionary counts as no Info.plist at all.
std::optional<platform::PropertyList> infoDictionary(const std::string& bundle) {
    std::optional<platform::PropertyList> info = platform::readPropertyList(bundle + "/Contents/Info.plist");
    if (!info || !info->dictionary()) return std::nullopt;
    return info;
}

}  // namespace

AppReader::AppReader()
    : AppReader(platform::makeCodeSigning(), platform::makeStaticCodeChecking(),
                std::make_shared<platform::LinuxFileMetadataSource>()) {}

AppReader::AppReader(std::shared_ptr<const platform::CodeSigning> signing,
                     std::shared_ptr<const platform::StaticCodeChecking> staticCode,
                     std::shared_ptr<const platform::FileMetadataSource> metadata)
    : signing_(std::move(signing)), staticCode_(std::move(staticCode)), metadata_(std::move(metadata)) {}

std::optional<InstalledApp> AppReader::read(const std::string& path, bool measureSize) const {
    std::optional<platform::PropertyList> info = infoDictionary(path);
    if (!info) return std::nullopt;

    InstalledApp app;
    app.path = path;
    app.bundleID = textOf(*info, "CFBundleIdentifier");
    app.executableName = textOf(*info, "CFBundleExecutable");
    std::optional<std::string> display = textOf(*info, "CFBundleDisplayName");
    if (!display) display = textOf(*info, "CFBundleName");

    // The bundle's file name wins: it is what the user sees in the Finder.
    std::string stem = deletingPathExtension(lastPathComponent(path));
    // "/Applications/Editor.app" gives "Editor" whatever the property list says. The display name
    // steps in only for an empty stem, and the whole path when there is no display name either, so
    // the path is the last resort.
    app.name = !stem.empty() ? stem : display ? *display : path;

    app.version = textOf(*info, "CFBundleShortVersionString");
    if (!app.version) app.version = textOf(*info, "CFBundleVersion");

    const SigningFacts signing = SigningFacts::read(path, *signing_, *staticCode_);
    app.teamID = signing.teamID;
    app.isApple = signing.isApple;
    // An ad hoc signature names no signer, so it counts as an issue just as a missing one does.
    app.hasSignatureIssue = !signing.isSigned || signing.isAdHoc;
    app.appGroups = signing.appGroups;

    app.isAppStore = FileFacts::exists(path + "/Contents/_MASReceipt/receipt");
    if (app.executableName) app.architectures = MachO::architectures(path + "/Contents/MacOS/" + *app.executableName);

    std::optional<std::uint32_t> owner = FileFacts::ownerID(path);
    // An owner that cannot be read leaves this false, the same as an ordinary user's.
    app.isOwnedByRoot = owner && *owner == 0;
    app.lastOpened = FileFacts::lastOpened(path, *metadata_);
    app.modified = FileFacts::modificationDate(path);

    // An entry without a readable Info.plist or a text identifier is passed over, and a folder
    // that is absent lists no names. Identifiers keep folder order, and one that occurs twice is
    // listed twice.
    for (const char* relative : embeddedBundleFolders) {
        const std::string folder = path + "/" + relative;
        for (const std::string& entry : folderNames(folder))
            if (auto embedded = infoDictionary(folder + "/" + entry))
                if (auto id = textOf(*embedded, "CFBundleIdentifier")) app.embeddedBundleIDs.push_back(std::move(*id));
    }

    // The helpers' names are the dictionary's keys; the requirement stored under each is not kept.
    if (const platform::PropertyList* helpers = info->find("SMPrivilegedExecutables"))
        if (const auto* dictionary = helpers->dictionary())
            for (const auto& [name, requirement] : *dictionary) app.privilegedHelpers.push_back(name);

    if (app.isApple)
        app.maker = "Apple";
    else if (signing.maker)
        app.maker = signing.maker;
    else if (auto copyright = textOf(*info, "NSHumanReadableCopyright"))
        app.maker = makerFromCopyright(*copyright);

    if (measureSize) app.bytes = DirectorySizer::measure(path, true, nullptr).bytes;
    return app;
}

}  // namespace kiv
