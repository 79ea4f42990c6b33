/*
 * Carries an update through two stages. install refuses what it can tell without a download, then
 * makes the work folder, calls run and removes the folder again. run relies on what install has
 * established, such as a key and a signature that decode and identifiers that are set, and does
 * not test these again. Its order matters: the archive is unpacked only after its signature holds,
 * and the installed copy is moved only after the last check. The outside tools, the download and
 * the platform facilities come in through the constructor, so others can be put in their place.
 */
#include "UpdatesEngine/InPlaceInstaller.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "CleanerCore/BlockingIO.h"
#include "NetworkingKit/Fetch.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/ToolRunner.h"
#include "PrivilegedProtocol/Base64.h"
#include "RulesKit/SignedRulePack.h"
#include "SafetyKit/SafeFileSystem.h"
#include "UpdatesEngine/VersionOrder.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

// A version-4 UUID in its upper-case 36-character form.
std::string newUUID() {
    unsigned char b[16] = {};
    size_t got = 0;
    while (got < sizeof b) {
        // getrandom may deliver fewer bytes than asked, so the loop goes on from got, and a call
        // interrupted by a signal is tried again.
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
        else if (errno != EINTR) break;
    }
    // The upper half of byte 6 becomes 4, the version, and the top two bits of byte 8 become
    // binary 10, the variant: 0xAB turns into 0x4B, 0xFF into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 36 characters and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Trailing slashes go first, so "/a/b/" gives "b"; a lone "/" gives an empty string.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Expects a path without a trailing slash: "/a/b" gives "/a", "/a" gives "/", and a bare name
// gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, std::string_view ending) { return text.ends_with(ending); }

bool isAppName(const std::string& name) { return endsWith(lower(name), ".app"); }

// An entry whose status cannot be read counts as a link, so findApp passes over it.
bool isLink(int folder, const std::string& name) {
    const auto status = SafeFileSystem::statAt(folder, name);
    return !status || S_ISLNK(status->st_mode);
}

// AT_EACCESS asks for the effective user, the one the later renames are judged by, instead of the
// real one.
bool writable(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Empty when the property list cannot be read or has no such text.
std::string buildOf(const std::string& app) {
    if (auto info = platform::readPropertyList(app + "/Contents/Info.plist"))
        if (const std::string* build = info->text("CFBundleVersion")) return *build;
    return {};
}

// The whole file, mapped; an empty file reads as no bytes.
class MappedFile {
public:
    // O_NOFOLLOW refuses a link as the last part of the path, and only a regular file is mapped;
    // in every other case ok() stays false.
    explicit MappedFile(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            // Handled apart because mmap refuses a length of zero.
            if (size_ == 0) {
                ok_ = true;
            } else {
                void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    data_ = p;
                    ok_ = true;
                }
            }
        }
        // The mapping outlives the descriptor, so it can be closed at once.
        close(fd);
    }
    ~MappedFile() {
        if (data_) munmap(data_, size_);
    }
    // A copy would unmap the same memory a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return ok_; }
    std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : ""; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

// Puts the new copy at `to`, which must be free, in one rename: straight from the work folder
// when it lies on the same file system, else through a copy under a temporary name beside `to`,
// so a copy that fails part way never stands at the app's path. 0 or the error number.
int putInPlace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail when something already stands at `to`, instead of
    // replacing it.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only a move across file systems is worth the slower way; any other error would not be cured
    // by copying.
    if (errno != EXDEV) return errno;
    const std::string temporary = parentOf(to) + "/." + lastComponent(to) + "." + newUUID();
    const SafeFileSystem::OwnFolder copy(temporary);
    std::error_code error;
    // Links inside the bundle are copied as links; following them would duplicate their targets
    // and change the layout the code signature covers.
    fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        error = std::error_code(errno, std::generic_category());
    if (!error) return 0;
    copy.remove();
    return error.value() ? error.value() : EIO;
}

}  // namespace

InPlaceInstaller::InPlaceInstaller(std::string workFolder, Shell::Runner shell, Download download, IsRunning isRunning,
                                   Platform platform)
    : workFolder_(std::move(workFolder)),
      shell_(std::move(shell)),
      download_(std::move(download)),
      isRunning_(std::move(isRunning)),
      platform_(std::move(platform)) {}

InPlaceInstaller InPlaceInstaller::standard(const std::string& supportFolder, const std::string& home) {
    auto running = platform::makeRunningApplications();
    return InPlaceInstaller(
        supportFolder + "/Updates", platform::makeToolRunner(),
        [](const std::string& url, const std::string& file, std::int64_t maxBytes) { Fetch::download(url, file, maxBytes); },
        [running](const std::string& id) { return running->isRunning(id); },
        Platform{std::make_shared<platform::UserTrash>(home, getuid()), platform::makeCodeSigning(), AppReader()});
}

InPlaceInstaller::Outcome InPlaceInstaller::install(const AppUpdate& update, const Progress& progress) const {
    const InstalledApp& app = update.app;
    const auto* appcast = std::get_if<AppUpdate::Appcast>(&update.source);
    if (!appcast) return Failed{"Install it from the App Store."};

    // Decoded here to refuse before anything is downloaded; run decodes the same strings again and
    // dereferences the results unchecked.
    const auto key = appcast->publicKey ? base64::decode(*appcast->publicKey) : std::nullopt;
    const auto signature = appcast->item.edSignature ? base64::decode(*appcast->item.edSignature) : std::nullopt;
    if (!key || !signature)
        return Failed{"This update is not signed with a key the app trusts. Install it from " + app.name + " itself."};
    if (!app.bundleID) return Failed{"The app has no identifier."};
    // The team is what run later holds the new copy's signature against, so without it there is
    // nothing to compare.
    if (!app.teamID) return Failed{"The installed copy carries no developer signature to compare with."};
    if (isRunning_(*app.bundleID)) return Failed{"Quit " + app.name + " first."};
    // Both must be writable: the swap changes entries in the parent folder, and moving a directory
    // to another parent can need write permission on the directory itself.
    if (!writable(parentOf(app.path)) || !writable(app.path))
        return Failed{app.name + " is installed for all users. Update it from the app itself."};

    // A new name for each call, so installations do not share a work folder.
    const std::string work = workFolder_ + "/" + newUUID();
    const SafeFileSystem::OwnFolder folder(work);
    const std::error_code error = folder.make();
    Outcome outcome = error ? Outcome(Failed{"No room to download: " + error.message()}) : run(update, progress, work);
    // Also right after a success: by then the new app has been renamed or copied out of the
    // folder.
    folder.remove();
    return outcome;
}

InPlaceInstaller::Outcome InPlaceInstaller::run(const AppUpdate& update, const Progress& progress,
                                                const std::string& work) const {
    const InstalledApp& app = update.app;
    const auto& appcast = std::get<AppUpdate::Appcast>(update.source);
    const AppcastItem& item = appcast.item;
    // Calling an empty std::function throws, and progress is empty by default.
    auto step = [&](const std::string& text) {
        if (progress) progress(text);
    };

    step("Downloading " + app.name + " " + item.displayVersion());
    // The name is the address's last component as written, percent escapes and all, so it never
    // holds a "/" or a NUL.
    const std::string archive = work + "/update-" + lastComponent(item.url.path());
    // A failed download arrives as an exception and is turned into an outcome here, since install
    // promises its caller not to throw.
    try {
        download_(item.url.absoluteString(), archive, downloadLimit);
    } catch (const std::exception& e) {
        return Failed{std::string("The download failed: ") + e.what()};
    }

    step("Checking the signature");
    {
        // The size and the signature are checked on one mapping, which ends with this block,
        // before the archive is unpacked.
        const MappedFile file(archive);
        if (!file.ok()) return Failed{"The download could not be read."};
        // An absent, zero or negative length is not compared. Testing for a positive number first
        // also keeps a negative one from becoming a huge unsigned value in the cast.
        if (item.length && *item.length > 0 && static_cast<std::uint64_t>(*item.length) != file.bytes().size())
            return Failed{"The download is not the size the feed gives."};
        if (!RulePackVerifier::isValidSignature(*base64::decode(*item.edSignature), file.bytes(),
                                                *base64::decode(*appcast.publicKey)))
            return Failed{"The download is not signed with " + app.name + "'s key. Nothing was changed."};
    }

    step("Opening the update");
    const auto found = BlockingIO::run([&] { return unpack(archive, work + "/unpacked"); });
    if (!found) return Failed{"The update holds no app this installer can use."};

    const auto fresh = platform_.reader.read(*found, false);
    // The app's identifier and team are dereferenced without a test here because install returned
    // early when either was missing.
    if (!fresh || !fresh->bundleID || *fresh->bundleID != *app.bundleID) return Failed{"The update holds a different app."};
    if (!isSignedBySameDeveloper(*found, *app.teamID)) return Failed{"The new copy is not signed by the same developer."};
    // Both builds are read from the bundles on disk, so the version the feed claims plays no part
    // in this comparison.
    if (!VersionOrder::isNewer(buildOf(*found), buildOf(app.path)))
        return Failed{"The update is not newer than the installed copy."};

    step("Asking Gatekeeper");
    // Any status but zero counts as a refusal, including a failure of the tool itself.
    if (shell_("/usr/sbin/spctl", {"--assess", "--type", "execute", *found}).status != 0)
        return Failed{"Gatekeeper does not accept the new copy. Nothing was changed."};
    // Asked a second time because the app may have been started while the download and the checks
    // were running.
    if (isRunning_(*app.bundleID)) return Failed{"Quit " + app.name + " first."};

    step("Installing");
    // The old copy has to go first, since putInPlace needs a free path. Until that call succeeds,
    // nothing stands at the app's path.
    const platform::TrashMove trashed = platform_.trash->movePath(app.path);
    if (!trashed.ok())
        return Failed{"The old copy could not be moved to the Trash: " + std::generic_category().message(trashed.error)};
    if (const int failure = putInPlace(*found, app.path); failure != 0) {
        const std::string reason = std::generic_category().message(failure);
        // The way back needs the place the Trash reported and a rename that succeeds; otherwise
        // the user is told to look in the Trash.
        if (!trashed.trashedTo.empty() && std::rename(trashed.trashedTo.c_str(), app.path.c_str()) == 0)
            return Failed{"The new copy could not be put in place: " + reason + ". The old one is back."};
        return Failed{"The new copy could not be put in place: " + reason + ". The old copy is in the Trash."};
    }
    // The version found in the new bundle comes before the one the feed gives.
    return Installed{fresh->version ? *fresh->version : item.displayVersion()};
}

std::optional<std::string> InPlaceInstaller::unpack(const std::string& download, const std::string& into) const {
    std::error_code ignored;
    // An error is not reported here: if the folder is missing, findApp cannot open it and no app
    // is found.
    fs::create_directories(into, ignored);
    // Lower case lets "App.ZIP" and "App.zip" take the same way.
    const std::string name = lower(lastComponent(download));
    if (endsWith(name, ".zip")) {
        if (shell_("/usr/bin/ditto", {"-x", "-k", download, into}).status != 0) return std::nullopt;
        return findApp(into);
    }
    if (endsWith(name, ".dmg")) {
        const std::string mount = into + "/mount";
        fs::create_directories(mount, ignored);
        // A mount point chosen here spares reading the tool's output for it, and -nobrowse keeps
        // the volume out of the Finder.
        if (shell_("/usr/bin/hdiutil", {"attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify", "-mountpoint",
                                        mount, download})
                .status != 0)
            return std::nullopt;
        // Stays empty when the image holds no app or the copying fails, so both cases reach the
        // detach below instead of returning early.
        std::optional<std::string> copy;
        if (const auto inImage = findApp(mount)) {
            // The app is copied out: the installed copy never lives in the image.
            const std::string target = into + "/" + lastComponent(*inImage);
            if (shell_("/usr/bin/ditto", {*inImage, target}).status == 0) copy = target;
        }
        // Has to follow the copying, which reads from the image, and come before install removes
        // the work folder the image is mounted in.
        shell_("/usr/bin/hdiutil", {"detach", "-force", mount});
        return copy;
    }
    // One call serves all of them, as tar recognises the compression by itself. The order of the
    // list does not matter: "x.tar.gz" does not end in ".tar".
    for (const char* ending : {".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tar.xz"}) {
        if (!endsWith(name, ending)) continue;
        if (shell_("/usr/bin/tar", {"-xf", download, "-C", into}).status != 0) return std::nullopt;
        return findApp(into);
    }
    // Any other ending is refused without looking at the contents.
    return std::nullopt;
}

std::optional<std::string> InPlaceInstaller::findApp(const std::string& folder) {
    // The folder is the installation's own; links above it (the support folder may sit behind
    // one) are followed, but nothing the archive brought is.
    const platform::UniqueFD top(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) return std::nullopt;
    const std::vector<std::string> names = SafeFileSystem::names(top.get());
    for (const std::string& name : names)
        if (isAppName(name) && !isLink(top.get(), name)) return folder + "/" + name;
    for (const std::string& name : names) {
        if (name.starts_with(".") || name == "__MACOSX" || name == "mount") continue;
        // Opened relative to the folder already held, so the name is not looked up through the
        // whole path again. A plain file or a link fails to open and is skipped.
        const int inner = openat(top.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        // Closes the descriptor at the end of each round and on the return from inside the loop.
        const platform::UniqueFD held(inner);
        for (const std::string& nested : SafeFileSystem::names(inner))
            if (isAppName(nested) && !isLink(inner, nested)) return folder + "/" + name + "/" + nested;
    }
    return std::nullopt;
}

bool InPlaceInstaller::isSignedBySameDeveloper(const std::string& path, const std::string& teamID) const {
    // The team is written into the requirement's text, so nothing but letters and digits may pass.
    if (teamID.empty()) return false;
    for (char c : teamID)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    // The requirement asks for a certificate chain that leads to Apple and a signing certificate
    // whose organisational unit is the team; the first part keeps a self-made certificate with the
    // same unit from passing.
    const std::string requirement = "anchor apple generic and certificate leaf[subject.OU] = \"" + teamID + "\"";
    // Only "satisfied" counts, so a check that could not be carried out is a no as well.
    return platform_.signing->validate(path, requirement, validityFlags) == platform::StaticCodeCheck::satisfied;
}

}  // namespace kiv
