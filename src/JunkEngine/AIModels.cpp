/*
 * Scanning turns the model stores under the home folder into items for review, and removing Ollama
 * models goes back over the same manifest files. models() counts how many manifests name each
 * digest, so an item's size holds only unshared blobs. removeOllama() deletes manifests first,
 * lists those left, and only then frees blobs. Both share the listing, reading and decoding
 * helpers but treat failure differently: the scan leaves out a manifest it cannot read, while
 * removal answers one by keeping every blob. The other tools' models are measured one by one,
 * without such counting.
 */
#include "JunkEngine/AIModels.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "CleanerCore/Json.h"
#include "CleanerCore/Paths.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/JunkExtras.h"

namespace kiv {

namespace {

// An entry directly in the manifests folder has depth 1, so registry/space/name/tag puts a
// manifest at depth 4. A file at depth 6 is still taken, but a folder at depth 6 is not entered.
constexpr std::size_t maximumManifestDepth = 6;
constexpr std::string_view digestPrefix = "sha256:";
constexpr std::size_t digestDigits = 64;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Measures the entry itself, not a link's target. A missing file counts 0, so a manifest that
// names a blob not on disk adds nothing for it.
std::int64_t lstatSize(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// Some file systems do not report a type while listing; only then is a status call made. An entry
// that cannot be examined counts as no folder.
bool isDirectoryEntry(int folder, const ListedName& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

struct ManifestListing {
    std::vector<std::string> paths;
    // False when a folder below the manifests folder could not be read, so manifests may be missing.
    bool complete = true;
};

ManifestListing listManifests(const std::string& root) {
    ManifestListing listing;
    const std::string top = root + "/models/manifests";
    int topFD = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (topFD < 0) {
        // A store that does not exist is a complete, empty listing. Any other error, such as a
        // denied permission, leaves it unknown what is there, and removeOllama then keeps every
        // blob.
        listing.complete = errno == ENOENT || errno == ENOTDIR;
        return listing;
    }
    // Each entry owns an open descriptor, closed at the end of the round that takes it off the
    // stack. Leaving the loop early would leak those still waiting.
    struct Pending {
        int fd;
        std::string path;
        std::size_t depth;  // of the folder's entries
    };
    std::vector<Pending> stack{{topFD, top, 1}};
    while (!stack.empty()) {
        // Moved out rather than referenced, because pushing subfolders below may reallocate the
        // stack.
        Pending folder = std::move(stack.back());
        stack.pop_back();
        std::vector<ListedName> names;
        if (readNames(folder.fd, names) != 0) listing.complete = false;
        for (const ListedName& entry : names) {
            std::string full = joinPath(folder.path, entry.name);
            if (isDirectoryEntry(folder.fd, entry)) {
                // Entries deeper than the limit are neither taken nor entered.
                if (folder.depth >= maximumManifestDepth) continue;
                // Opening relative to the parent's descriptor and refusing links keeps the walk
                // inside the tree even if an entry is swapped after it was listed; such an entry
                // marks the listing incomplete.
                int fd = ::openat(folder.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0)
                    listing.complete = false;
                else
                    stack.push_back({fd, std::move(full), folder.depth + 1});
            } else if (entry.type != DT_LNK && !FileFacts::isSymlink(full)) {
                // Everything that is neither a folder nor a link is listed, even a FIFO; readWhole
                // refuses what is not a regular file.
                listing.paths.push_back(std::move(full));
            }
        }
        ::close(folder.fd);
    }
    // The stack visits folders in no useful order. Comparing UTF-8 bytes gives code-point order.
    std::sort(listing.paths.begin(), listing.paths.end());
    return listing;
}

// Only a regular file is read: a FIFO put in a manifest's place could block the clean for good.
std::optional<std::string> readWhole(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, so that the type check below
    // gets to reject it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // An empty file thus yields an empty string, not nullopt. removeOllama treats it as a
        // manifest that names nothing instead of keeping every blob.
        bytes.emplace();
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // A partial read is thrown away, since the missing part could name blobs that are
            // still needed.
            if (n < 0) bytes.reset();
            if (n <= 0) break;
            bytes->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

// Absent or null layers and config are accepted and name nothing, but one layer without a string
// digest rejects the whole manifest. A partial set would pass for the full one, and removeOllama
// would not fall back to searching the raw text.
std::optional<std::set<std::string>> decodeDigests(const std::string& bytes) {
    // With false as the third argument, bad JSON gives a discarded value instead of an exception.
    Json json = Json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    std::set<std::string> found;
    auto take = [&](const Json& object) {
        if (!object.is_object()) return false;
        auto digest = object.find("digest");
        if (digest == object.end() || !digest->is_string()) return false;
        found.insert(digest->get<std::string>());
        return true;
    };
    if (auto layers = json.find("layers"); layers != json.end() && !layers->is_null()) {
        if (!layers->is_array()) return std::nullopt;
        for (const Json& layer : *layers)
            if (!take(layer)) return std::nullopt;
    }
    if (auto config = json.find("config"); config != json.end() && !config->is_null())
        if (!take(*config)) return std::nullopt;
    // blobPath puts a digest into a file path, so a text such as "sha256:../x" must be dropped
    // here. It does not make the manifest undecodable.
    std::erase_if(found, [](const std::string& d) { return !OllamaModels::isValidDigest(d); });
    return found;
}

// Every digest written anywhere in the bytes, for a manifest that no longer decodes: its model may
// still be wanted, so nothing it might name is freed.
void addDigestTexts(const std::string& bytes, std::set<std::string>& into) {
    // The search resumes one character after each match, so a digest that follows a cut-off one is
    // still found.
    for (std::size_t at = bytes.find(digestPrefix); at != std::string::npos; at = bytes.find(digestPrefix, at + 1)) {
        std::size_t start = at + digestPrefix.size();
        std::size_t end = start;
        while (end < bytes.size() && end - start < digestDigits && isHexDigit(bytes[end])) ++end;
        // Fewer than 64 digits are ignored; of a longer run, the first 64 are taken.
        if (end - start == digestDigits) into.insert(bytes.substr(at, digestPrefix.size() + digestDigits));
    }
}

struct Candidate {
    std::string path;
    std::string anchor;
    std::string name;
    std::string app;
};

std::vector<Candidate> otherCandidates(const std::string& home) {
    std::vector<Candidate> out;
    const std::pair<std::string, std::string> lmStudio[] = {
        {home + "/.lmstudio/models", home + "/.lmstudio"},
        {home + "/.cache/lm-studio/models", home + "/.cache"},
    };
    // Models lie two folders deep, and the title joins both names as publisher/model. Loose files
    // at either level are skipped.
    for (const auto& [folder, anchor] : lmStudio)
        for (const std::string& publisher : JunkExtras::visibleChildren(folder)) {
            if (!FileFacts::isDirectory(publisher)) continue;
            for (const std::string& model : JunkExtras::visibleChildren(publisher))
                if (FileFacts::isDirectory(model))
                    out.push_back({model, anchor, lastPathComponent(publisher) + "/" + lastPathComponent(model),
                                   "LM Studio"});
        }
    for (const std::string& entry : JunkExtras::visibleChildren(home + "/.cache/huggingface/hub")) {
        std::string name = lastPathComponent(entry);
        if (!name.starts_with("models--")) continue;
        name.erase(0, 8);
        // The slash now stands at `at`, so the search goes on behind it: "models--org--name" loses
        // its first 8 characters and becomes "org/name".
        for (std::size_t at = name.find("--"); at != std::string::npos; at = name.find("--", at + 1))
            name.replace(at, 2, "/");
        out.push_back({entry, home + "/.cache", name, "Hugging Face"});
    }
    const std::string support = home + "/Library/Application Support";
    for (const std::string& entry :
         JunkExtras::visibleChildren(support + "/" + aimodels::gpt4allMakerFolder + "/GPT4All"))
        if (entry.ends_with(".gguf")) out.push_back({entry, support, lastPathComponent(entry), "GPT4All"});
    return out;
}

}  // namespace

namespace OllamaModels {

bool isValidDigest(std::string_view digest) {
    // The length is checked first, which keeps the iterator arithmetic below within the text: 7 +
    // 64 = 71 characters.
    if (digest.size() != digestPrefix.size() + digestDigits || !digest.starts_with(digestPrefix)) return false;
    return std::all_of(digest.begin() + digestPrefix.size(), digest.end(), isHexDigit);
}

// Drops the completeness flag, which matters only when blobs are about to be deleted.
std::vector<std::string> manifestPaths(const std::string& root) { return listManifests(root).paths; }

// A caller cannot tell an unreadable manifest from an undecodable one here. removeOllama needs
// that difference for the manifests left on disk, so it calls the two helpers itself.
std::optional<std::set<std::string>> digests(const std::string& manifest) {
    std::optional<std::string> bytes = readWhole(manifest);
    if (!bytes) return std::nullopt;
    return decodeDigests(*bytes);
}

// Reads the path from its end as registry/space/name/tag and leaves out the defaults:
// "registry.ollama.ai/library/llama3/8b" becomes "llama3:8b", and with the space "jane" it becomes
// "jane/llama3:8b". Folders before the last four parts are ignored.
std::string modelName(const std::string& manifest, const std::string& root) {
    const std::string prefix = root + "/models/manifests/";
    // Only the length is compared, so the manifest must come from below this root.
    std::string rel = manifest.size() >= prefix.size() ? manifest.substr(prefix.size()) : std::string();
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= rel.size();) {
        std::size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        if (end > start) parts.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 2) return lastPathComponent(manifest);
    std::size_t n = parts.size();
    const std::string& tag = parts[n - 1];
    std::string name = parts[n - 2];
    std::string space = n >= 3 ? parts[n - 3] : "library";
    std::string registry = n >= 4 ? parts[n - 4] : defaultRegistry;
    if (space != "library") name = space + "/" + name;
    if (registry != defaultRegistry) name = registry + "/" + name;
    return name + ":" + tag;
}

// "sha256:ab..." is stored as "sha256-ab...". The digest must already be valid, as it goes into
// the path unchecked.
std::string blobPath(const std::string& root, const std::string& digest) {
    std::string file = digest;
    std::replace(file.begin(), file.end(), ':', '-');
    return root + "/models/blobs/" + file;
}

// Needs two passes, because no size is known until every manifest has been counted. A blob named
// by two models counts for neither, since removing just one of them would not free it.
std::vector<Model> models(const std::string& root) {
    std::vector<std::pair<std::string, std::set<std::string>>> kept;
    std::map<std::string, int> uses;
    for (const std::string& manifest : manifestPaths(root)) {
        std::optional<std::set<std::string>> named = digests(manifest);
        if (!named) continue;
        // The digests form a set, so a manifest that names one blob twice still counts as a single
        // use.
        for (const std::string& d : *named) ++uses[d];
        kept.emplace_back(manifest, std::move(*named));
    }
    std::vector<Model> out;
    for (const auto& [manifest, named] : kept) {
        std::int64_t own = lstatSize(manifest);
        for (const std::string& d : named)
            if (uses[d] == 1) own += lstatSize(blobPath(root, d));
        out.push_back({manifest, modelName(manifest, root), own});
    }
    return out;
}

}  // namespace OllamaModels

namespace aimodels {

std::vector<ScanItem> find(const ScanContext& context) {
    const std::string& home = context.locations.home();
    std::vector<ScanItem> items;
    const std::string root = home + "/.ollama";
    // Models are listed even while Ollama runs; the subtitle and the ownerRunning flag carry the
    // warning.
    const bool running = context.runningBundleIDs.contains(ollamaBundleID);
    for (const OllamaModels::Model& model : OllamaModels::models(root)) {
        std::optional<FileIdentity> identity = FileFacts::identity(model.manifest);
        if (!identity) continue;
        items.emplace_back(model.manifest, model.name,
                           running ? "Ollama is open: quit it first" : "Ollama", model.ownBytes, SafetyLevel::review,
                           RemovalMethod::delete_, Privilege::user, ollamaRuleID, root,
                           "A model downloaded with Ollama. Its files go with it, except files other models still use.",
                           identity, ItemFlags{running ? ItemFlags::ownerRunning : 0},
                           FileFacts::modificationDate(model.manifest));
    }
    for (const Candidate& c : otherCandidates(home)) {
        if (FileFacts::isSymlink(c.path)) continue;
        std::optional<FileIdentity> identity = FileFacts::identity(c.path);
        if (!identity) continue;
        std::int64_t size = DirectorySizer::measure(c.path, true).bytes;
        // Empty folders, and those for which no size was found, are not offered.
        if (size <= 0) continue;
        items.emplace_back(c.path, c.name, c.app, size, SafetyLevel::review, RemovalMethod::delete_, Privilege::user,
                           ruleID, c.anchor, "A model downloaded with " + c.app + ". To use it again, you download it again.",
                           identity, ItemFlags{}, FileFacts::modificationDate(c.path));
    }
    return items;
}

std::vector<ItemResult> removeOllama(const std::vector<ScanItem>& items, const RemovalGate& gate,
                                     const CancellationFlag& cancel) {
    std::vector<ItemResult> results;
    if (items.empty()) return results;
    // The first item's anchor serves as the store for all blobs, so every item must come from the
    // same Ollama folder.
    const std::string root = items.front().anchor;
    std::map<std::size_t, std::set<std::string>> remembered;  // by result index
    for (const ScanItem& item : items) {
        // Read before the removal, as the manifest is gone afterwards. One that does not decode
        // gives an empty set, so no blob is freed on its behalf.
        std::set<std::string> named = OllamaModels::digests(item.path).value_or(std::set<std::string>{});
        // The item's size includes its blobs, which are counted as they go; the manifest's own
        // removal reports only what it freed.
        RemovalRequest request(item);
        request.expectedBytes = 0;
        ItemOutcome outcome = gate.remove(request, &cancel).outcome();
        // The size is the index this item's result is about to get, so this must come before the
        // push_back.
        if (outcome.isRemoved()) remembered.emplace(results.size(), std::move(named));
        results.push_back({item, std::move(outcome)});
    }
    if (remembered.empty()) return results;

    // Every digest a manifest left on disk may name. One that cannot be decoded keeps whatever its
    // bytes mention; one that cannot be read, or a folder that cannot be listed, keeps every blob.
    std::set<std::string> stillUsed;
    bool keepAll = false;
    // Listed after the removals: a manifest that could not be removed still protects its blobs,
    // and so does one that has appeared meanwhile.
    ManifestListing listing = listManifests(root);
    if (!listing.complete) keepAll = true;
    for (const std::string& manifest : listing.paths) {
        if (keepAll) break;
        std::optional<std::string> bytes = readWhole(manifest);
        if (!bytes) {
            keepAll = true;
            break;
        }
        if (auto named = decodeDigests(*bytes))
            stillUsed.insert(named->begin(), named->end());
        else
            addDigestTexts(*bytes, stillUsed);
    }
    if (keepAll) return results;

    // Blobs already freed for an earlier model. If two removed manifests of 500 bytes share a blob
    // of 4000, the first result becomes 4500 and the second stays 500.
    std::set<std::string> deleted;
    for (auto& [index, named] : remembered) {
        ItemResult& result = results[index];
        std::int64_t total = result.outcome.freedBytes();
        for (const std::string& digest : named) {
            if (stillUsed.contains(digest) || deleted.contains(digest)) continue;
            std::string blob = OllamaModels::blobPath(root, digest);
            std::optional<FileIdentity> identity = FileFacts::identity(blob);
            if (!identity) continue;
            GateResult r = gate.remove(RemovalRequest(blob, root, RemovalMethod::delete_, identity, false, 0), &cancel);
            // A blob that could not be removed does not turn the model's result into a failure. It
            // also stays out of `deleted`, so a later model that names it tries again.
            if (const auto* removed = r.asRemoved()) {
                total += removed->bytes;
                deleted.insert(digest);
            }
        }
        result.outcome = ItemOutcome::removed(total);
    }
    return results;
}

}  // namespace aimodels

}  // namespace kiv
