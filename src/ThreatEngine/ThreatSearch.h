// The walk behind one malware scan: the start-up programs, the installed apps, then a fixed table
// of places where downloads and dropped programs live, each path reported at most once. It also
// owns the looks inside zip archives and disk images: unpacked in a private temporary folder,
// checked up to a number of entries, and removed again on every way out.
//
// Whether a file is malware is the checker's answer; the search only decides where to look. It
// runs on one thread and polls the cancellation flag before each app, each place and each entry
// of a place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/Shell.h"
#include "FileSystemKit/Volumes.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatEngine/ThreatScanOptions.h"

namespace kiv {

class ThreatSearch {
public:
    struct Place {
        std::string path;
        int maxDepth = 0;
        bool allFiles = false;
        bool operator==(const Place&) const = default;
    };

    static constexpr int containerEntryLimit = 5'000;  // entries looked at inside one container
    static constexpr std::int64_t largestArchive = 200'000'000;
    static constexpr int progressEvery = 500;  // files of the place walks
    static constexpr const char* suspiciousSource = "Kiv Tidewell's check";
    static constexpr const char* suspiciousPrefix = "Suspicious start-up program: ";

    ThreatSearch(ThreatChecker checker, ScanContext context, ThreatScanOptions options, Shell::Runner shell,
                 const CancellationFlag& cancel, ProgressCallback progress = nullptr);

    // Throws Cancelled when the flag is found raised; the matches are in the order found.
    std::vector<ThreatMatch> run(const std::vector<VolumeInfo>& volumes);

    void checkStartupPrograms();
    std::vector<Place> places(const std::vector<VolumeInfo>& volumes) const;
    // Throws Cancelled.
    void walk(const std::string& path, int maxDepth, bool allFiles);
    void checkApp(const std::string& path);

    // The zip check, also used for single paths: the archive's own digest, then what it unpacks.
    static std::optional<ThreatMatch> checkArchive(const std::string& archive, const ThreatChecker& checker,
                                                   const Shell::Runner& shell);
    static std::optional<ThreatMatch> checkDiskImage(const std::string& image, const ThreatChecker& checker,
                                                     const Shell::Runner& shell);
    // The first finding among the first entries below `root`, reported for the container.
    static std::optional<ThreatMatch> checkUnpacked(const std::string& root, const std::string& container,
                                                    const ThreatChecker& checker);
    // A hidden folder on the way, or one of the shared temporary places below the system root.
    static bool isUnusualPlace(const std::string& path, const std::string& systemRoot = "/");
    static void detach(const std::vector<std::string>& mountPoints, const Shell::Runner& shell);
    // Removes the file or tree without following a link or crossing a mount; failures are ignored.
    static void removeQuietly(const std::string& path);
    // Where container folders go: $TMPDIR, else the system's temporary folder.
    static std::string temporaryFolder();

    const std::vector<ThreatMatch>& found() const { return found_; }
    std::int64_t looked() const { return looked_; }

private:
    void add(ThreatMatch match);
    void send(const std::string& phase, std::optional<std::string> detail, std::int64_t itemsFound) const;

    ThreatChecker checker_;
    ScanContext context_;
    ThreatScanOptions options_;
    Shell::Runner shell_;
    const CancellationFlag& cancel_;
    ProgressCallback progress_;
    std::vector<ThreatMatch> found_;
    std::unordered_set<std::string> seen_;
    std::int64_t looked_ = 0;
};

}  // namespace kiv
