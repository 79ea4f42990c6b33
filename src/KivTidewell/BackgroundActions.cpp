// The actions that run outside any scan flow: the daily and the new-item malware checks, freeing
// memory, the user's Trash, the menu-bar status and ejecting a drive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <set>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "HealthEngine/HealthReport.h"
#include "KivTidewell/AppEnvironment.h"
#include "MenuFeature/TrashWording.h"
#include "PlatformKit/Descriptors.h"

namespace kiv {

namespace {

// The id under which a scan result's threats are looked up when they are counted.
constexpr std::string_view threatsCategory = "threats";
constexpr const char* trashRule = "junk.trash";
constexpr const char* trashReason = "You moved this to the Trash.";
constexpr const char* trashPrompt = "Kiv Tidewell needs an administrator password to empty the Trash.";
// How many of the Trash's entries are measured or removed at once.
constexpr int trashJobs = 4;

// Background results are shown only when this is false, so that they do not replace a scan or
// clean under way.
bool isBusy(const ScanFlowModel& flow) {
    const auto kind = flow.phase().kind;
    return kind == ScanFlowModel::Phase::Kind::scanning || kind == ScanFlowModel::Phase::Kind::cleaning;
}

// With 16 GB in total, 6 in apps, 2 wired and 1 compressed, 7 GB are available. Parts that add up
// to more than the total give 0, not a negative amount.
std::int64_t available(const MemorySnapshot& m) {
    const std::int64_t free = m.total - (m.appMemory + m.wired + m.compressed);
    return free < 1 ? 0 : free;
}

// Writes the row; a database that fails is logged and the action goes on as if it had saved.
void appendHistory(CleanerDatabase& database, const std::string& title, const CleanReport& report, const Clock& clock) {
    // The clean has already happened when this runs, so an exception let through would lose its
    // report to the caller.
    try {
        database.append(HistoryRecord::fromReport(Area::cleanup, title, report, clock));
    } catch (const std::exception& e) {
        Log::storage.error("History not saved: {}", e.what());
    }
}

}  // namespace

// Reduces changed paths to what is worth checking, in the order they came: a file in an app stands
// for the whole app, unfinished downloads are dropped, and each remaining path appears once.
std::vector<std::string> AppEnvironment::pathsToCheck(const std::vector<std::string>& changed) {
    std::vector<std::string> collected;
    std::set<std::string> seen;
    for (const std::string& path : changed) {
        std::string candidate = path;
        // "/Applications/Foo.app/Contents/Info.plist" becomes "/Applications/Foo.app". The first
        // match is the outermost app, so a helper app inside counts as its parent. Lowercasing
        // ASCII letters keeps the byte positions, so the index found in the lowered text fits the
        // original.
        if (const auto at = Unicode::asciiLowercased(path).find(".app/"); at != std::string::npos)
            candidate = path.substr(0, at) + ".app";
        const std::string low = Unicode::asciiLowercased(candidate);
        // Tested after the step above, so a ".part" file inside an app still brings up the app.
        if (low.ends_with(".download") || low.ends_with(".crdownload") || low.ends_with(".part") ||
            low.ends_with(".ds_store"))
            continue;
        if (!seen.insert(candidate).second) continue;
        collected.push_back(std::move(candidate));
        // Paths past the limit are dropped, not put off to a later check.
        if (collected.size() >= mostPathsChecked) break;
    }
    return collected;
}

// Lists a Trash folder's top entries with their sizes. A folder that is missing, reached through a
// link, unreadable or of another owner gives an empty list, so a caller cannot tell these from an
// empty Trash.
std::vector<ScanItem> AppEnvironment::trashItems(const std::string& folder, std::optional<std::uint32_t> owner) {
    // A link anywhere on the way would list some other folder's entries as the Trash.
    platform::UniqueFD fd(platform::openFolderWithoutLinks(folder));
    if (!fd.valid()) return {};
    struct stat facts {};
    // The owner is read from the open descriptor, so it belongs to the very folder that is listed
    // below, even if the path is changed meanwhile.
    if (::fstat(fd.get(), &facts) != 0) return {};
    if (owner && facts.st_uid != *owner) return {};
    // closedir closes the descriptor it was given, while fd is still needed to measure the
    // entries, so the listing gets a duplicate.
    const int listing = ::dup(fd.get());
    if (listing < 0) return {};
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // A Trash holding nothing but these counts as empty.
        if (name == "." || name == ".." || name == ".DS_Store" || name == ".localized") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the list the same from one call to the next.
    std::sort(names.begin(), names.end());

    // The entries are separate trees, so a few are measured at once.
    std::vector<std::optional<ScanItem>> measured(names.size());
    // Each job writes only its own slot, so no lock is needed and the sorted order survives jobs
    // that finish out of turn.
    BlockingIO::forEach(names.size(), trashJobs, [&](std::size_t i) {
        const std::string& name = names[i];
        std::optional<FileIdentity> identity;
        std::int64_t bytes = 0;
        struct stat entry {};
        // A link is measured and identified as itself, not as its target. An entry that vanished
        // since the listing stays in the list with 0 bytes and no identity.
        if (::fstatat(fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            identity = FileFacts::identity(entry);
            bytes = DirectorySizer::measureAt(fd.get(), name, entry, true).bytes;
        }
        measured[i].emplace(folder + "/" + name, name, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::delete_,
                            Privilege::user, trashRule, folder, trashReason, identity);
        measured[i]->id = measured[i]->path;
    });
    std::vector<ScanItem> items;
    items.reserve(names.size());
    // Relies on the loop above having filled each slot.
    for (auto& item : measured) items.push_back(std::move(*item));
    return items;
}

// Scans in the background, then stores the time and the count and shows what was found. A failed
// scan leaves the stored values alone and answers with none; if the environment is gone by then,
// done is not called.
void AppEnvironment::runBackgroundMalwareCheck(std::function<void(std::optional<std::int64_t>)> done) {
    ThreatScanOptions options{ThreatDepth::quick};
    // Settings are read here, before the work is handed over, and not by the worker.
    options.archives = settings_->scanArchives.value();
    std::weak_ptr<AppEnvironment> weak = weak_from_this();
    inBackground(
        facilities_.main,
        [weak, threats = threats_, options] {
            auto self = weak.lock();
            if (!self) throw Cancelled();
            const ScanContext context = self->makeContext();
            // The graph is let go before the long scan, so a running check does not keep it alive;
            // the captured engine is enough to finish.
            self.reset();
            const CancellationFlag neverSet;
            return threats->scan(context, options, nullptr, neverSet);
        },
        [weak, done = std::move(done)](std::future<ScanResult> outcome) {
            auto self = weak.lock();
            if (!self) return;
            ScanResult result;
            try {
                result = outcome.get();
            } catch (const std::exception& e) {
                Log::monitor.error("Background malware check failed: {}", e.what());
                if (done) done(std::nullopt);
                return;
            }
            // Only the threats category is counted: 2 items there and 3 in others store 2. A
            // result without that category stores 0, which differs from the none of a failed
            // check.
            std::int64_t count = 0;
            const auto category = std::find_if(result.categories.begin(), result.categories.end(),
                                               [](const ScanCategory& c) { return c.id == threatsCategory; });
            if (category != result.categories.end()) count = static_cast<std::int64_t>(category->items().size());
            self->settings_->setLastThreatScan(self->facilities_.clock());
            self->settings_->setThreatsFound(count);
            const auto& protection = self->protectionModel();
            // Items of whichever category are enough to show the result, but not over a busy
            // malware flow. The refresh runs either way, as the stored time and count have
            // changed.
            if (!result.items().empty() && !isBusy(*protection->malware())) protection->show(result);
            protection->refresh();
            if (done) done(count);
        });
}

void AppEnvironment::checkNewItems(std::vector<std::string> changed, std::function<void(std::vector<ScanItem>)> done) {
    std::vector<std::string> paths = pathsToCheck(changed);
    // With nothing to check, done is called at once, before this method returns, and not later
    // from the background.
    if (paths.empty()) {
        if (done) done({});
        return;
    }
    const bool archives = settings_->scanArchives.value();
    inBackground(
        facilities_.main,
        [threats = threats_, paths = std::move(paths), archives] { return threats->items(threats->check(paths, archives)); },
        [weak = weak_from_this(), done = std::move(done)](std::future<std::vector<ScanItem>> outcome) {
            auto self = weak.lock();
            if (!self) return;
            std::vector<ScanItem> items = outcome.get();
            if (!items.empty()) {
                const auto& protection = self->protectionModel();
                // A busy flow only keeps the items from being shown; done still receives them.
                if (!isBusy(*protection->malware())) protection->show(ThreatEngine::result(items));
            }
            if (done) done(std::move(items));
        });
}

// Only the first outcome counts, as freeUpMemory runs a single task. With 3 GB available before
// and 5 after, the gain is 2 GB. A loss, or no second reading, gives the same text as no gain.
std::string AppEnvironment::memoryText(const std::vector<SpeedTaskOutcome>& outcomes, const MemorySnapshot& before,
                                       const std::optional<MemorySnapshot>& after) {
    if (outcomes.empty()) return "Nothing was run.";
    if (!outcomes.front().succeeded) return outcomes.front().message;
    const std::int64_t gain = after ? available(*after) - available(before) : 0;
    if (gain > 0) return Bytes::memory(gain) + " more memory available.";
    return "Done. Available memory did not change.";
}

// Works in two background steps: the first reads the memory and runs the task, the second reads
// the memory again for memoryText to compare.
void AppEnvironment::freeUpMemory(std::function<void(std::string)> done) {
    struct Run {
        MemorySnapshot before;
        std::vector<SpeedTaskOutcome> outcomes;
    };
    std::weak_ptr<AppEnvironment> weak = weak_from_this();
    inBackground(
        facilities_.main,
        [weak, performance = performance_] {
            Run run;
            // Has to be read before the task runs, or the gain would be lost.
            run.before = performance->memory();
            auto self = weak.lock();
            if (!self) throw Cancelled();
            const ScanContext context = self->makeContext();
            self.reset();
            run.outcomes = performance->run({SpeedTask::Kind::freeMemory}, context, false);
            return run;
        },
        [weak, done = std::move(done)](std::future<Run> outcome) {
            auto self = weak.lock();
            if (!self) return;
            Run run;
            try {
                run = outcome.get();
            } catch (const std::exception& e) {
                if (done) done(e.what());
                return;
            }
            // A task that failed is not recorded as a run, and needs no second reading since its
            // own message is the answer.
            if (run.outcomes.empty() || !run.outcomes.front().succeeded) {
                if (done) done(memoryText(run.outcomes, run.before, std::nullopt));
                return;
            }
            self->settings_->recordRun("freeMemory", self->facilities_.clock());
            inBackground(
                self->facilities_.main, [performance = self->performance_] { return performance->memory(); },
                [run = std::move(run), done](std::future<MemorySnapshot> after) {
                    // If the second reading fails, this stays empty and the user still hears that
                    // the task was done.
                    std::optional<MemorySnapshot> snapshot;
                    try {
                        snapshot = after.get();
                    } catch (const std::exception&) {
                    }
                    if (done) done(memoryText(run.outcomes, run.before, snapshot));
                });
        });
}

void AppEnvironment::trashContents(std::function<void(std::vector<ScanItem>)> done) {
    // Only the home is resolved: a ".Trash" that is a link is no Trash of this user's.
    const std::string folder = Paths::canonical(locations().home()) + "/.Trash";
    // Holds nothing of the environment, so the answer comes even when that has gone meanwhile.
    inBackground(
        facilities_.main, [folder] { return trashItems(folder); },
        [done = std::move(done)](std::future<std::vector<ScanItem>> items) {
            if (done) done(items.get());
        });
}

// Removes exactly the items handed in. The cleaner, database and clock are captured by themselves,
// so an emptying once begun is finished and recorded without the environment.
void AppEnvironment::emptyTrash(std::vector<ScanItem> items, std::function<void(std::string)> done) {
    inBackground(
        facilities_.main,
        [cleaner = cleaner_, database = database_, clock = facilities_.clock, items = std::move(items)] {
            const CancellationFlag flag;
            CleanReport report = cleaner->clean(items, trashPrompt, nullptr, flag, trashJobs);
            appendHistory(*database, "Emptied the Trash", report, clock);
            return report;
        },
        [weak = weak_from_this(), done = std::move(done)](std::future<CleanReport> outcome) {
            const CleanReport report = outcome.get();
            // The environment is told only if it still exists; done gets the result's wording
            // either way.
            if (auto self = weak.lock()) self->cleaned(Area::cleanup, report);
            if (done) done(TrashWording::result(report));
        });
}

std::string AppEnvironment::emptyTrashQuestion(const std::vector<ScanItem>& items) {
    // Sizes come from the disk; a sum past the largest count stays there instead of wrapping.
    std::int64_t total = 0;
    for (const ScanItem& item : items) {
        // A negative size counts as 0, which keeps the total from falling and the subtraction
        // below within range.
        const std::int64_t bytes = std::max<std::int64_t>(item.bytes, 0);
        // Compares with the room left instead of adding first: with 10 bytes of room, an item of
        // 25 sets the total to the maximum.
        total = bytes > std::numeric_limits<std::int64_t>::max() - total ? std::numeric_limits<std::int64_t>::max()
                                                                         : total + bytes;
    }
    const std::size_t count = items.size();
    return std::to_string(count) + " item" + (count == 1 ? "" : "s") + " (" + Bytes::string(total) +
           ") will be removed for good. You can't undo this.";
}

// Lists, asks, then empties that same list, so things put in the Trash after the listing are not
// removed. Done is called after each way out but one: when the environment is gone before the
// question.
void AppEnvironment::confirmEmptyTrash(std::function<void()> done) {
    trashContents([weak = weak_from_this(), done = std::move(done)](std::vector<ScanItem> items) {
        auto self = weak.lock();
        if (!self) return;
        const auto alerts = self->facilities_.alerts;
        self->facilities_.activation->activate();
        if (items.empty()) {
            alerts->run({"The Trash is empty.", "", {"OK"}, std::nullopt});
            if (done) done();
            return;
        }
        // 0 stands for the first button, Empty Trash; another answer removes nothing.
        const int answer = alerts->run({"Empty the Trash?", emptyTrashQuestion(items), {"Empty Trash", "Cancel"}, 0});
        if (answer != 0) {
            if (done) done();
            return;
        }
        // Captures the alerts themselves, so the result can be shown even if the environment has
        // gone during the emptying.
        self->emptyTrash(std::move(items), [alerts, done](std::string text) {
            alerts->run({std::move(text), "", {"OK"}, std::nullopt});
            if (done) done();
        });
    });
}

// Only the recommendation is cached, as its report is made in the background. The monitor switch,
// last scan and threat count are read from the settings at the moment of answering.
void AppEnvironment::menuStatus(std::function<void(MenuStatus)> done) {
    const Date now = facilities_.clock();
    const auto finish = [weak = weak_from_this(), done](std::optional<MenuRecommendation> recommendation) {
        auto self = weak.lock();
        if (!self || !done) return;
        const SettingsStore& s = *self->settings_;
        done(MenuStatus{s.protectionMonitor.value(), s.lastThreatScan(), s.threatsFound().value_or(0),
                        std::move(recommendation)});
    };
    // A report that had no recommendation is cached too, as a pair with an empty second part, so
    // it is not made again at each call. A cached answer arrives before this method returns.
    if (menuRecommendation_ && (now - menuRecommendation_->first).count() < recommendationLifetime)
        return finish(menuRecommendation_->second);
    std::weak_ptr<AppEnvironment> weak = weak_from_this();
    inBackground(
        facilities_.main,
        [weak, now]() -> std::optional<Recommendation> {
            // The graph is held until the report is done, because the inputs come from it.
            auto self = weak.lock();
            if (!self) throw Cancelled();
            return HealthEngine::report(self->healthInputs(), now).todaysRecommendation();
        },
        [weak, now, finish](std::future<std::optional<Recommendation>> outcome) {
            auto self = weak.lock();
            if (!self) return;
            std::optional<Recommendation> made;
            try {
                made = outcome.get();
            } catch (const std::exception& e) {
                // The facts could not be read (the app is quitting): nothing is cached.
                Log::app.error("Menu status not read: {}", e.what());
                // Done is not called in this case.
                return;
            }
            std::optional<MenuRecommendation> recommendation;
            if (made) {
                const auto area = made->action ? made->action->openedArea() : std::nullopt;
                // A recommendation without an action, or whose action opens no area, leads to the
                // assistant.
                recommendation = MenuRecommendation{made->title, made->detail, area.value_or(Area::assistant)};
            }
            // Dated with the time of asking, so the time spent on the report counts towards its
            // age.
            self->setMenuRecommendation(DatedRecommendation{now, recommendation});
            finish(std::move(recommendation));
        });
}

// Empties the user's Trash on the drive first, if the setting asks for it, then ejects. What the
// emptying achieved does not decide whether the drive is ejected.
void AppEnvironment::eject(VolumeInfo volume, std::function<void(std::optional<std::string>)> done) {
    const bool clean = settings_->cleanOnEject.value();
    const std::uint32_t user = locations().userID();
    // Only the volume is resolved: links inside it are the drive maker's, not the user's.
    const std::string folder = Paths::canonical(volume.path) + "/.Trashes/" + std::to_string(user);
    inBackground(
        facilities_.main,
        [clean, user, folder, volume, cleaner = cleaner_, database = database_, clock = facilities_.clock,
         ejector = facilities_.ejector]() -> std::optional<std::string> {
            if (clean) {
                // The drive's Trash must be the user's own folder: the drive's maker wrote the rest.
                const std::vector<ScanItem> items = trashItems(folder, user);
                // An empty list skips the cleaner and leaves no row in the history.
                if (!items.empty()) {
                    const CancellationFlag flag;
                    const CleanReport report = cleaner->clean(
                        items, "Kiv Tidewell needs an administrator password to empty the Trash on " + volume.name + ".",
                        nullptr, flag, trashJobs);
                    // Written before the eject, so the removal is on record even if the drive then
                    // stays in use.
                    appendHistory(*database, "Emptied the Trash on " + volume.name, report, clock);
                }
            }
            try {
                // The exception becomes text here, so the follow-up handles a failed eject as an
                // ordinary value.
                ejector->eject(volume.path, volume.isRemovable);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::nullopt;
        },
        [name = volume.name, done = std::move(done)](std::future<std::optional<std::string>> outcome) {
            const std::optional<std::string> error = outcome.get();
            if (!error) {
                if (done) done(std::nullopt);
                return;
            }
            // The system's own wording goes only to the log; the user gets a sentence that names
            // the drive and says what to try.
            Log::app.error("Eject failed: {}", *error);
            if (done) done(name + " could not be ejected. An app may still be using it: quit it and try again.");
        });
}

}  // namespace kiv
