// The one place that asks the threat lists about a file or an app bundle. Every scan, the check of
// new arrivals and the search inside archives end here for each file they meet, so a check must
// be quick and must never wait on what it opens: only regular files are ever read, through a
// descriptor opened without blocking whose eight-byte header is read with pread (which a FIFO, a
// terminal or a folder refuses at once) and the rest only once its own status shows a regular
// file, so a FIFO, a device or a link to one (or a file swapped for one after its status was read)
// gives no answer at once.
//
// Use:
//   ThreatChecker checker(lists, {.signing = codeSigning});
//   if (auto found = checker.checkFile(path, /*allFiles=*/true)) ... found->name, found->source
//   if (auto found = checker.checkApp(bundle, /*deep=*/false)) ... found->foundInside
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/FileMetadata.h"
#include "ThreatEngine/ThreatLists.h"

namespace kiv {

// One malware finding: the item removal acts on, what names it and the part inside that matched.
struct ThreatMatch {
    std::string path;
    std::string name;
    std::string source;
    bool isCertain = true;  // false only for the search's own heuristic finding
    std::optional<std::string> foundInside;
    bool operator==(const ThreatMatch&) const = default;
};

// The facts of a code signature; the empty value stands for "no readable signature".
struct SigningInfo {
    std::optional<std::string> cdHash;  // lower-case hex
    std::optional<std::string> teamID;
    bool isSigned = false;
    bool isAdHoc = false;
    bool operator==(const SigningInfo&) const = default;
};

// What named a file or app, and for an app the path inside it that matched (none when the
// bundle itself is listed).
struct ThreatAnswer {
    std::string name;
    std::string source;
    std::optional<std::string> foundInside;
    bool operator==(const ThreatAnswer&) const = default;
};

class ThreatChecker {
public:
    static constexpr const char* kivSource = "Kiv's threat list";
    static constexpr const char* xprotectSource = "Apple's XProtect list";
    static constexpr const char* gatekeeperSource = "Apple's Gatekeeper list";

    static constexpr std::int64_t smallestFile = 16;
    static constexpr std::int64_t largestFile = 200'000'000;
    static constexpr std::int64_t largestOtherFile = 20'000'000;  // largest file hashed that is no program
    static constexpr std::int64_t largestScannedFile = 2'000'000;  // largest file given to content signatures
    static constexpr int deepWalkLimit = 400;                      // Mach-O files examined per bundle
    static constexpr std::size_t readPiece = 1'048'576;

    // The facilities a check stands on; absent ones are this system's.
    struct Platform {
        std::shared_ptr<const platform::CodeSigning> signing;
        std::shared_ptr<const platform::FileMetadataSource> metadata;
    };

    explicit ThreatChecker(std::shared_ptr<const ThreatLists> lists, Platform platform = {});
    explicit ThreatChecker(ThreatLists lists, Platform platform = {});

    const ThreatLists& lists() const { return *lists_; }

    // allFiles: also hash files that are no Mach-O programs (only against the maker's SHA-256
    // list). No answer for an unreadable file, as for a clean one.
    std::optional<ThreatAnswer> checkFile(const std::string& path, bool allFiles) const;
    // The same for the entry of an open folder (AT_FDCWD: `entry` is a path), which `path` names
    // for the platform's questions. A walk saves a lookup of the whole path this way.
    std::optional<ThreatAnswer> checkFileAt(int folder, const std::string& entry, const std::string& path,
                                            bool allFiles) const;
    // deep: also examine the Mach-O files inside the bundle, up to deepWalkLimit of them.
    std::optional<ThreatAnswer> checkApp(const std::string& app, bool deep) const;

    SigningInfo signing(const std::string& path) const { return signing(path, *platform_.signing); }

    // Whether the file (a final link followed) is a regular file starting with a Mach-O header.
    static bool isMachO(const std::string& path);
    struct Hashes {
        std::optional<std::string> sha256;
        std::optional<std::string> sha1;  // only when asked for
        bool operator==(const Hashes&) const = default;
    };
    // Both absent when the path is no regular file or a read fails.
    static Hashes hashes(const std::string& path, bool sha1);
    static SigningInfo signing(const std::string& path, const platform::CodeSigning& codeSigning);

private:
    std::optional<ThreatAnswer> checkSignatureFacts(const std::string& path) const;
    std::optional<ThreatAnswer> walkBundle(const std::string& app) const;

    std::shared_ptr<const ThreatLists> lists_;
    std::shared_ptr<const SignatureIndex> index_;
    Platform platform_;
};

}  // namespace kiv

template <>
struct std::hash<kiv::ThreatMatch> {
    std::size_t operator()(const kiv::ThreatMatch& m) const noexcept;
};
