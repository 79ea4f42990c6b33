/*
 * Runs the extra finders one by one into a single result, and sends each special item to the
 * removal that knows its kind. scan() and clean() only move the work to the blocking pool; the
 * private find() and remove() do it there and call one virtual method per finder or removal, which
 * mostly forwards to a function in the namespace of that kind. The constructor fills the gaps in
 * the facilities once, and the methods after it only read them. Items and removals are tied
 * together by rule id alone.
 */
#include "JunkEngine/JunkExtras.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <thread>

#include "CleanerCore/BlockingIO.h"
#include "JunkEngine/MailTrash.h"
#include "FileSystemKit/BulkReader.h"
#include "JunkEngine/AIModels.h"
#include "JunkEngine/BrokenItems.h"
#include "JunkEngine/DeletedUsers.h"
#include "JunkEngine/DocumentVersions.h"

namespace kiv {

namespace {
// remove() compares with this id twice, once to gather the models and once to pass over them, so
// that no model is handled in both rounds.
constexpr const char* ollamaRuleID = "special.ollama";
}

JunkExtras::JunkExtras(std::shared_ptr<const RemovalGate> gate, std::string holdingFolder, Shell::Runner shell,
                       Facilities facilities)
    : gate_(std::move(gate)), holdingFolder_(std::move(holdingFolder)), shell_(std::move(shell)),
      facilities_(std::move(facilities)) {
    auto defaults = languagefiles::defaultServices();
    // Refers to the member, not the parameter: the parameter was moved from in the initializer
    // list. Each service is filled in by itself, so a caller can replace one, such as the
    // signature check, and keep the system's own for the rest.
    auto& l = facilities_.languages;
    if (!l.signing) l.signing = defaults.signing;
    if (!l.languages) l.languages = defaults.languages;
    if (!l.read) l.read = defaults.read;
    if (!facilities_.sleep)
        facilities_.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    // documentVersions() and removeOlderVersions() dereference this pointer without a test, so an
    // empty one has to be replaced here. The app names get no such default, and their finder is
    // handed a plain pointer that may be null.
    if (!facilities_.versions) facilities_.versions = platform::systemDocumentVersions();
}

// Narrower than category(): "junk.deleted-users" has a category there but is not special, so its
// removal does not belong to this class.
bool JunkExtras::isSpecial(const ScanItem& item) { return item.ruleID.starts_with("special."); }

std::optional<std::string> JunkExtras::category(const std::string& ruleID) {
    // Two rule ids share "aiModels", since both kinds of model are shown as one category. The
    // values must be ids from the table in JunkCategories.
    static const std::map<std::string, std::string> categories{
        {"special.ollama", "aiModels"},
        {"junk.ai-models", "aiModels"},
        {"special.mail-trash", "mailTrash"},
        {"special.languages", "languageFiles"},
        {"special.versions", "documentVersions"},
        {"junk.broken-login-items", "brokenLoginItems"},
        {"junk.broken-preferences", "brokenPreferences"},
        {"junk.deleted-users", "deletedUsers"},
    };
    if (auto it = categories.find(ruleID); it != categories.end()) return it->second;
    return std::nullopt;
}

std::vector<std::string> JunkExtras::visibleChildren(const std::string& folder) {
    // As the file manager does, a link at the folder itself is followed.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that is missing, closed to this process or not a folder gives the same empty list
    // as one with no entries; callers cannot tell these apart.
    if (fd < 0) return {};
    std::vector<std::string> names;
    std::int32_t error = readNames(fd, names);
    ::close(fd);
    // After a failed read the names gathered so far are dropped, so a caller gets the full list or
    // nothing. The descriptor is already closed on both paths.
    if (error != 0) return {};
    std::erase_if(names, [](const std::string& n) { return n.starts_with('.'); });
    // Byte order of UTF-8 is code-point order; a name that is not UTF-8 sorts by its bytes.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    // With the names "b", ".x" and "A", the dot name is gone and "A" comes before "b", because
    // capital letters have the lower bytes.
    for (const std::string& n : names) paths.push_back(joinPath(folder, n));
    return paths;
}

JunkExtras::Found JunkExtras::scan(const ScanContext& context) const {
    // The references captured here hold because this call waits until find() is done.
    return BlockingIO::run([&] { return find(context); });
}

JunkExtras::Found JunkExtras::find(const ScanContext& context) const {
    Found found;
    const auto& disabled = context.preferences.disabledJunkCategories;
    // A switched-off category leaves no trace in the result: no items and no entry in the locked
    // map.
    auto on = [&](const char* category) { return !disabled.contains(category); };
    auto add = [&](std::vector<ScanItem> items) {
        for (ScanItem& item : items) found.items.push_back(std::move(item));
    };
    if (on("aiModels")) add(aiModels(context));
    if (on("brokenLoginItems")) add(brokenLoginItems(context));
    if (on("brokenPreferences")) add(brokenPreferences(context));
    if (on("deletedUsers")) add(deletedUsers(context));
    if (on("mailTrash")) {
        if (context.hasFullDiskAccess)
            add(mailTrash(context));
        else
            found.locked["mailTrash"] = Requirement::fullDiskAccess;
    }
    // The language finder has its own switch, off by default; switched off, it locks nothing.
    if (on("languageFiles") && context.preferences.includeLanguageFiles) add(languageFiles(context));
    if (on("documentVersions")) add(documentVersions(context));
    return found;
}

CleanReport JunkExtras::clean(ItemsToClean items, const CancellationFlag& cancel) const {
    return BlockingIO::run([&] { return remove(items, cancel); });
}

// Works in two rounds, so results need not follow the order of the items: for a mail item, a model
// and a versions item, the model's result comes first. Match results by their item, not by
// position.
CleanReport JunkExtras::remove(ItemsToClean items, const CancellationFlag& cancel) const {
    CleanReport report;
    std::vector<ScanItem> ollama;
    for (const ScanItem& item : items)
        if (item.ruleID == ollamaRuleID) ollama.push_back(item);
    // The models go first and together: they hand the flag on to the gate themselves.
    if (!ollama.empty())
        for (ItemResult& r : removeOllamaModels(ollama, cancel)) report.results.push_back(std::move(r));

    for (const ScanItem& item : items) {
        if (item.ruleID == ollamaRuleID) continue;
        // Read before each removal and not during one, so an item once begun gets its result. The
        // items after the stop have no result at all.
        if (cancel.isCancelled()) {
            report.cancelled = true;
            break;
        }
        // The starting value is also the answer for an item whose rule id fits none of the
        // branches: it is reported as skipped and nothing is removed.
        ItemOutcome outcome = ItemOutcome::skipped(removedElsewhereText);
        if (item.ruleID == "special.mail-trash")
            outcome = emptyMailTrash(item);
        else if (item.ruleID == "special.languages")
            outcome = removeLanguageFiles(item);
        else if (item.ruleID == "special.versions")
            outcome = removeOlderVersions(item);
        report.results.push_back({item, std::move(outcome)});
    }
    return report;
}

std::vector<ScanItem> JunkExtras::aiModels(const ScanContext& context) const { return aimodels::find(context); }
std::vector<ScanItem> JunkExtras::brokenLoginItems(const ScanContext& context) const {
    return brokenitems::brokenLoginItems(context);
}
std::vector<ScanItem> JunkExtras::brokenPreferences(const ScanContext& context) const {
    return brokenitems::brokenPreferences(context, facilities_.appNames.get());
}
std::vector<ScanItem> JunkExtras::deletedUsers(const ScanContext& context) const { return deletedusers::find(context); }
std::vector<ScanItem> JunkExtras::mailTrash(const ScanContext& context) const { return mailtrash::find(context); }
std::vector<ScanItem> JunkExtras::languageFiles(const ScanContext& context) const {
    return languagefiles::find(context, facilities_.languages);
}
std::vector<ScanItem> JunkExtras::documentVersions(const ScanContext& context) const {
    return documentversions::find(context, *facilities_.versions);
}

std::vector<ItemResult> JunkExtras::removeOllamaModels(const std::vector<ScanItem>& items,
                                                       const CancellationFlag& cancel) const {
    // Without a gate no model is removed, yet each one still gets a result, so the report stays
    // complete.
    if (!gate_) {
        std::vector<ItemResult> results;
        for (const ScanItem& item : items) results.push_back({item, ItemOutcome::skipped(removedElsewhereText)});
        return results;
    }
    return aimodels::removeOllama(items, *gate_, cancel);
}
ItemOutcome JunkExtras::emptyMailTrash(const ScanItem& item) const {
    return mailtrash::empty(item, shell_, facilities_.sleep);
}
ItemOutcome JunkExtras::removeLanguageFiles(const ScanItem& item) const {
    return languagefiles::remove(item, *gate_, holdingFolder_, facilities_.languages);
}
ItemOutcome JunkExtras::removeOlderVersions(const ScanItem& item) const {
    return documentversions::remove(item, *facilities_.versions);
}

}  // namespace kiv
