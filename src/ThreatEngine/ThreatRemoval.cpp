// What the engine does with the threats the user confirmed, and the short text about one file that
// the Protection screens put into a report. A threat is stopped before it goes: its user jobs are
// booted out and every process running from it is ended, so that it cannot write itself back.
#include <unordered_set>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "ThreatEngine/PathText.h"
#include "ThreatEngine/ThreatEngine.h"
#include "ThreatEngine/ThreatProcesses.h"

namespace kiv {

std::vector<const ScanItem*> ThreatEngine::stoppable(ItemsToClean items) const {
    // Stopping is as final as the removal: whatever the gate or the cleaner will refuse (a
    // protected or malformed path, a locked item, another file now at the path) keeps running.
    const RemovalGate& gate = *cleaner_->gate();
    std::vector<const ScanItem*> out;
    for (const ScanItem& item : items) {
        if (item.isLocked() || !item.identity || gate.checkShape(RemovalRequest(item))) continue;
        const std::optional<FileIdentity> now = FileFacts::identity(item.path);
        if (now && now->device == item.identity->device && now->inode == item.identity->inode) out.push_back(&item);
    }
    return out;
}

void ThreatEngine::stopThreats(ItemsToClean items) const {
    const std::string domain = "gui/" + std::to_string(locations_.userID());
    std::vector<std::string> paths;
    for (const ScanItem& item : items) {
        // A job that fails to boot out is no reason to keep it: the removal decides.
        if (item.privilege == Privilege::user && item.path.ends_with(".plist") && shell_)
            shell_(launchTool, {"bootout", domain, item.path});
        paths.push_back(item.path);
    }
    ThreatProcesses::stopRunningFrom(paths);
}

bool ThreatEngine::isSystemJob(const ScanItem& item) const {
    if (item.privilege != Privilege::admin || !item.path.ends_with(".plist")) return false;
    const std::string parent = PathText::parent(item.path);
    return parent == locations_.system("Library/LaunchAgents") || parent == locations_.system("Library/LaunchDaemons");
}

std::vector<ItemResult> ThreatEngine::removeSystemJobs(ItemsToClean jobs) const {
    std::vector<ItemResult> results;
    auto everyJob = [&](const ItemOutcome& outcome) {
        for (const ScanItem& job : jobs) results.push_back({job, outcome});
        return results;
    };
    if (!privileged_) return everyJob(ItemOutcome::failed(noToolText));
    // A dry run changes nothing, as root's removal would.
    if (cleaner_->gate()->dryRun()) {
        for (const ScanItem& job : jobs) results.push_back({job, ItemOutcome::removed(std::max<std::int64_t>(job.bytes, 0))});
        return results;
    }

    std::vector<PrivilegedOperation> operations;
    for (const ScanItem& job : jobs) {
        std::string label;
        if (const auto plist = platform::readPropertyList(job.path))
            if (const std::string* text = plist->text("Label")) label = *text;
        operations.emplace_back(PrivilegedOperation::LaunchItem{std::move(label), job.path, LaunchItemAction::remove});
    }
    PrivilegedResponse answer;
    try {
        answer = privileged_->run(PrivilegedRequest(locations_.userID(), std::move(operations)), adminPrompt);
    } catch (const PrivilegedError& e) {
        const std::string text = e.errorDescription();
        return everyJob(ItemOutcome::failed(text.empty() ? didNotFinishText : text));
    } catch (...) {
        return everyJob(ItemOutcome::failed(didNotFinishText));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const PrivilegedResult* result = answer.result(static_cast<std::int64_t>(i));
        if (!result) results.push_back({jobs[i], ItemOutcome::failed(notRemovedText)});
        else if (result->ok) results.push_back({jobs[i], ItemOutcome::removed(jobs[i].bytes)});
        else results.push_back({jobs[i], ItemOutcome::failed(result->message.empty() ? notRemovedText : result->message)});
    }
    return results;
}

CleanReport ThreatEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                                const CancellationFlag& cancel) const {
    // A dry run promises that nothing changes, so nothing is stopped either.
    if (!cleaner_->gate()->dryRun()) {
        const std::vector<const ScanItem*> stopping = stoppable(items);
        if (!stopping.empty()) BlockingIO::run([&] { stopThreats(stopping); });
    }

    std::vector<const ScanItem*> jobs, rest;
    std::unordered_set<std::string> jobIDs;
    for (const ScanItem& item : items)
        if (isSystemJob(item)) {
            jobs.push_back(&item);
            jobIDs.insert(item.id);
        }
    for (const ScanItem& item : items)
        if (!jobIDs.count(item.id)) rest.push_back(&item);

    CleanReport report;
    if (!jobs.empty()) report.results = removeSystemJobs(jobs);
    report.append(cleaner_->clean(rest, adminPrompt, progress, cancel));
    return report;
}

std::string ThreatEngine::report(const std::string& path, const platform::CodeSigning& signing) {
    std::string text = "File name: " + lastPathComponent(path);
    text += "\nSize: " + Bytes::string(DirectorySizer::measure(path, true, nullptr).bytes);
    // Only a regular file is read, opened without waiting: a FIFO at the path is not readable.
    const std::optional<std::string> sha256 = ThreatChecker::hashes(path, false).sha256;
    text += "\nSHA-256: " + sha256.value_or("not readable");
    const SigningInfo info = ThreatChecker::signing(path, signing);
    text += "\nSigned: ";
    text += !info.isSigned ? "no" : info.isAdHoc ? "without a developer (ad hoc)" : "yes";
    if (info.teamID) text += "\nDeveloper team: " + *info.teamID;
    const std::vector<std::string> origins = FileFacts::whereFroms(path);
    if (!origins.empty()) text += "\nDownloaded from: " + origins.front();
    return text;
}

}  // namespace kiv
