#include "JunkEngine/DocumentVersions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/Platform.h"

namespace kiv::documentversions {

namespace {

// The text after the last dot of a name, in ASCII lower case; empty without one, or when the only
// dot leads the name.
std::string lowerExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string versionsSubtitle(std::size_t n) {
    return std::to_string(n) + " older version" + (n == 1 ? "" : "s");
}

class Finder {
public:
    Finder(const platform::DocumentVersions& store, Date cutoff) : store_(store), cutoff_(cutoff) {}

    // False once the limit of documents asked about is passed: the whole scan stops there.
    bool walk(const std::string& root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
        // Depth first, parents before their contents, as the file manager lists a tree.
        struct Open {
            int fd;
            std::string path;
            int level;  // of the folder's entries
            std::vector<ListedName> names;
            std::size_t next = 0;
        };
        std::vector<Open> stack;
        auto push = [&](int folderFD, std::string path, int level) {
            Open folder{folderFD, std::move(path), level, {}, 0};
            readNames(folderFD, folder.names);  // what could be read is still walked
            stack.push_back(std::move(folder));
        };
        push(fd, root, 1);
        bool goOn = true;
        while (goOn && !stack.empty()) {
            Open& folder = stack.back();
            if (folder.next == folder.names.size()) {
                ::close(folder.fd);
                stack.pop_back();
                continue;
            }
            const ListedName& entry = folder.names[folder.next++];
            if (entry.name.starts_with('.')) continue;
            std::string ext = lowerExtension(entry.name);
            bool wanted = documentExtensions().contains(ext);
            unsigned char type = entry.type;
            struct statx sx {};
            bool statted = false;
            // Only a document candidate, or a name whose kind the listing did not say, costs a
            // status call.
            if (wanted || type == DT_UNKNOWN) {
                statted = ::statx(folder.fd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                  STATX_TYPE | STATX_MTIME, &sx) == 0;
                if (type == DT_UNKNOWN && statted) type = S_ISDIR(sx.stx_mode) ? DT_DIR : DT_REG;
            }
            std::string path = joinPath(folder.path, entry.name);
            if (wanted) goOn = examine(path, statted ? std::optional<Date>(modified(sx)) : std::nullopt);
            bool package = platform::packageExtensions().contains(ext);
            if (goOn && type == DT_DIR && !package && folder.level < deepestLevel) {
                int child = ::openat(folder.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                int level = folder.level + 1;
                if (child >= 0) push(child, std::move(path), level);  // `folder` may dangle from here
            }
        }
        for (Open& folder : stack) ::close(folder.fd);
        return goOn;
    }

    std::vector<ScanItem> items;

private:
    static Date modified(const struct statx& sx) {
        return dateFromSeconds(static_cast<double>(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9);
    }

    bool examine(const std::string& path, std::optional<Date> modified) {
        // A document without a date is taken as from the distant past.
        if (!modified || *modified <= cutoff_) return true;
        if (++asked_ > maximumAsked) return false;
        std::vector<platform::DocumentVersions::Version> versions = store_.otherVersions(path);
        if (versions.empty()) return true;
        std::int64_t total = 0;
        for (const auto& v : versions) total += v.allocatedBytes.value_or(0);
        std::string id = pathPrefix + path;
        ScanItem item(id, lastPathComponent(path), versionsSubtitle(versions.size()), total, SafetyLevel::review,
                      RemovalMethod::delete_, Privilege::user, ruleID, id,
                      "Older versions macOS saved while you worked on this document. The document stays as it is.",
                      FileFacts::identity(path), ItemFlags{}, modified, std::nullopt, path);
        items.push_back(std::move(item));
        return true;
    }

    const platform::DocumentVersions& store_;
    Date cutoff_;
    int asked_ = 0;
};

}  // namespace

const std::set<std::string, std::less<>>& documentExtensions() {
    static const std::set<std::string, std::less<>> set = {
        "pages", "numbers", "key",  "rtf",  "rtfd", "txt",  "md",  "docx",   "xlsx",   "pptx",
        "pdf",   "png",     "jpg",  "jpeg", "heic", "tiff", "psd", "sketch", "graffle"};
    return set;
}

std::vector<ScanItem> find(const ScanContext& context, const platform::DocumentVersions& store, const Clock& clock) {
    // Without a versions store there is nothing to ask about, so nothing is walked.
    if (!store.isAvailable()) return {};
    Finder finder(store, clock() - Seconds(maximumAgeSeconds));
    for (const std::string& root : {context.locations.documents(), context.locations.desktop()})
        if (!finder.walk(root)) break;
    return std::move(finder.items);
}

ItemOutcome remove(const ScanItem& item, const platform::DocumentVersions& store) {
    std::string_view prefix = pathPrefix;
    if (!item.path.starts_with(prefix)) return ItemOutcome::failed(failureText);
    std::string path = item.path.substr(prefix.size());
    if (!store.removeOtherVersions(path)) return ItemOutcome::failed(failureText);
    return ItemOutcome::removed(item.bytes);
}

}  // namespace kiv::documentversions
