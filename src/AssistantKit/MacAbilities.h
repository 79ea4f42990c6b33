// The one set of read-only abilities through which the assistant's brains and the MCP server reach
// the Mac. Each reads, scans or measures, changes nothing and never fails: it answers with a text
// for a person and at most one step to take in the app. Scans and health facts come from functions
// handed in, so the same code serves the app, the MCP server and tests.
//
// Every ability blocks the calling thread until it has its answer; the file and process work runs
// on the shared blocking-work pool. The value holds only what never changes, so copies may answer
// on any number of threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AssistantKit/AbilityAnswer.h"
#include "AssistantKit/AssistantServices.h"
#include "CleanerCore/History.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "FileSystemKit/Volumes.h"
#include "HealthEngine/HealthInputs.h"

namespace kiv {

class MacAbilities {
public:
    using ContextMaker = std::function<ScanContext()>;
    // May throw; the error's what() is told in the answer.
    using Scan = std::function<ScanResult(const ScanContext&)>;
    using HealthReader = std::function<HealthInputs()>;

    static constexpr std::int64_t maximumListLimit = 50;
    static constexpr std::size_t maximumFolderLines = 15;
    static constexpr int memoryAppCount = 5;

    // `home` without a trailing "/". The services of the running system.
    MacAbilities(std::string home, ContextMaker makeContext, Scan junkScan, Scan largeFilesScan, Scan downloadsScan,
                 HealthReader healthInputs, std::shared_ptr<HistoryStoring> history = nullptr);
    MacAbilities(std::string home, ContextMaker makeContext, Scan junkScan, Scan largeFilesScan, Scan downloadsScan,
                 HealthReader healthInputs, std::shared_ptr<HistoryStoring> history, AssistantServices services);

    AbilityAnswer explain(const std::string& path) const;
    AbilityAnswer recentChanges(std::int64_t limit) const;
    AbilityAnswer junk() const;
    AbilityAnswer largeFiles(std::int64_t minimumMB, std::int64_t limit) const;
    AbilityAnswer downloads(std::int64_t limit) const;
    AbilityAnswer health() const;
    AbilityAnswer memory() const;
    AbilityAnswer storage(const std::optional<std::string>& of = std::nullopt) const;
    AbilityAnswer diskSpace() const;
    AbilityAnswer macProfile() const;

    // "~", "~/..." and names relative to the home folder made absolute and canonical; none for no
    // text or only white space.
    std::optional<std::string> resolvePath(const std::optional<std::string>& text) const;
    // "your home folder", "~/..." inside it, other paths as they are.
    std::string displayPath(const std::string& path) const;
    // The visible entries directly inside `folder`, each with its whole size on disk, largest
    // first (equal sizes by name as bytes); empty when the folder cannot be listed.
    static std::vector<std::pair<std::string, std::int64_t>> childSizes(const std::string& folder);
    // diskSpace()'s answer for volumes already listed.
    static AbilityAnswer diskSpaceAnswer(const std::vector<VolumeInfo>& volumes);

    const std::string& home() const { return home_; }
    const std::shared_ptr<HistoryStoring>& history() const { return history_; }
    const AssistantServices& services() const { return services_; }

private:
    std::string home_;
    ContextMaker makeContext_;
    Scan junkScan_;
    Scan largeFilesScan_;
    Scan downloadsScan_;
    HealthReader healthInputs_;
    std::shared_ptr<HistoryStoring> history_;
    AssistantServices services_;
};

}  // namespace kiv
