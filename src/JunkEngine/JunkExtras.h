// The junk finders the rule pack cannot describe (finds that need a file parsed, a count kept over
// many files or a system service asked) and the clean of the items only they may remove, whose rule
// ids begin with "special.". The junk scan awaits scan() once, after its own rule finds; the junk
// clean hands every special item to clean(). Immutable: one instance serves every concurrent scan
// and clean.
//
// Each finder and each special removal is a function of its own, so that every finder is written
// and tested apart and the dispatch here stays one list.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/Shell.h"
#include "JunkEngine/LanguageFiles.h"
#include "PlatformKit/DocumentVersions.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

class JunkExtras {
public:
    struct Found {
        std::vector<ScanItem> items;
        // Categories that were not searched, and the right that would let them be.
        std::map<std::string, Requirement> locked;
        bool operator==(const Found&) const = default;
    };

    static constexpr const char* removedElsewhereText = "This item is removed elsewhere.";

    // What the finders ask of the platform besides the disk; empty members take this system's own.
    struct Facilities {
        languagefiles::Services languages;  // signatures, preferred languages, the app reader
        std::function<void(double seconds)> sleep;  // the wait after Mail was asked
        std::shared_ptr<const platform::DocumentVersions> versions;  // the store of older versions
        std::shared_ptr<AppNames> appNames;  // none: settings files are titled by bundle identifier
    };

    // The holding folder need not exist; only a language-file clean writes there.
    JunkExtras(std::shared_ptr<const RemovalGate> gate, std::string holdingFolder, Shell::Runner shell,
               Facilities facilities = {});
    virtual ~JunkExtras() = default;

    // Blocks the calling worker thread while the finders run one after another on the blocking
    // pool. Never fails, and does not look at any cancellation once started.
    Found scan(const ScanContext& context) const;
    // Removes special items: Ollama models first, then the others in the given order with the flag
    // read between them. Never throws; one result per item handled.
    CleanReport clean(ItemsToClean items, const CancellationFlag& cancel) const;

    static bool isSpecial(const ScanItem& item);
    // The junk category of an extra finder's rule id; nothing for any other id.
    static std::optional<std::string> category(const std::string& ruleID);
    // Full paths of the entries of a folder, dot names left out, in code-point order of the names;
    // nothing when the folder cannot be listed. Names are kept as their bytes.
    static std::vector<std::string> visibleChildren(const std::string& folder);

    const std::shared_ptr<const RemovalGate>& gate() const { return gate_; }
    const std::string& holdingFolder() const { return holdingFolder_; }
    const Shell::Runner& shell() const { return shell_; }

protected:
    // The finders, in the order scan() runs them.
    virtual std::vector<ScanItem> aiModels(const ScanContext& context) const;
    virtual std::vector<ScanItem> brokenLoginItems(const ScanContext& context) const;
    virtual std::vector<ScanItem> brokenPreferences(const ScanContext& context) const;
    virtual std::vector<ScanItem> deletedUsers(const ScanContext& context) const;
    virtual std::vector<ScanItem> mailTrash(const ScanContext& context) const;
    virtual std::vector<ScanItem> languageFiles(const ScanContext& context) const;
    virtual std::vector<ScanItem> documentVersions(const ScanContext& context) const;

    // The special removals. The Ollama models go together, since models share blobs.
    virtual std::vector<ItemResult> removeOllamaModels(const std::vector<ScanItem>& items,
                                                       const CancellationFlag& cancel) const;
    virtual ItemOutcome emptyMailTrash(const ScanItem& item) const;
    virtual ItemOutcome removeLanguageFiles(const ScanItem& item) const;
    virtual ItemOutcome removeOlderVersions(const ScanItem& item) const;

private:
    Found find(const ScanContext& context) const;
    CleanReport remove(ItemsToClean items, const CancellationFlag& cancel) const;

    std::shared_ptr<const RemovalGate> gate_;
    std::string holdingFolder_;
    Shell::Runner shell_;
    Facilities facilities_;
};

}  // namespace kiv
