// Loading reads the four files of the XProtect bundle and the indicator list one after another;
// each source only ever adds to its own fields, so a broken one leaves the others whole.
#include "ThreatEngine/ThreatLists.h"

#include <sqlite3.h>

#include <cmath>
#include <functional>

#include "CleanerCore/FileHash.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

using platform::PropertyList;

// The first column of every row, NULLs skipped; nothing when the query does not prepare.
void readColumn(sqlite3* db, const char* sql, std::unordered_set<std::string>& into) {
    // Stays null when preparing fails, and finalizing a null statement does nothing, so both exits
    // may finalize.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return;
    }
    // Any result but a row ends the loop, so an error midway keeps the values already read.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL) continue;
        // The text is fetched before its length because the fetch may convert the value, and the
        // byte count must describe the converted form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text) into.emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
}

void readGatekeeper(const std::string& path, ThreatLists& lists) {
    // SQLite can hand back a handle even when opening fails, so the close below runs on both
    // paths; closing null does nothing. Read-only mode also keeps a missing database from being
    // created.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Hashes become lower-case hex, the form SigningInfo uses for its cdHash: the bytes 0A FF
        // are stored as "0aff". If one query fails to prepare, the other still runs.
        readColumn(db, "SELECT lower(hex(hash)) FROM blocked_hashes WHERE flags = 0", lists.blockedCDHashes);
        readColumn(db, "SELECT team_id FROM blocked_teams WHERE flags = 0", lists.blockedTeams);
    }
    sqlite3_close(db);
}

// The value as an array whose every element is a dictionary, or none.
const PropertyList::Array* arrayOfDictionaries(const PropertyList* value) {
    // Takes null so that callers can pass a lookup's result straight in. One element of another
    // type rejects the whole array, while an empty array is returned as it is.
    const PropertyList::Array* array = value ? value->array() : nullptr;
    if (!array) return nullptr;
    for (const PropertyList& element : *array)
        if (!element.dictionary()) return nullptr;
    return array;
}

// A number of any kind, as a signed 64-bit integer; a real is cut towards zero.
std::optional<std::int64_t> signed64(const PropertyList& value) {
    if (auto i = value.integer()) return *i;
    if (auto u = value.unsignedInteger()) return static_cast<std::int64_t>(*u);
    // The limits are -2^63 and 2^63. The upper one is excluded because it does not fit the signed
    // type and the cast would be undefined. 4096.9 gives 4096; infinities and NaN give none.
    if (auto r = value.real())
        if (std::isfinite(*r) && *r >= -9.2233720368547758e18 && *r < 9.2233720368547758e18)
            return static_cast<std::int64_t>(*r);
    return std::nullopt;
}

XProtectMatch parseMatch(const PropertyList& d) {
    // A missing type counts as "Match", and any type other than the two below is read as a single
    // file condition.
    const std::string* typeText = d.text("MatchType");
    const std::string type = typeText ? *typeText : "Match";
    if (type == "MatchAll" || type == "MatchAny") {
        // Calls itself for each child, so groups may nest. When Matches is absent or malformed,
        // the group is still returned, without children.
        std::vector<XProtectMatch> children;
        if (const PropertyList::Array* matches = arrayOfDictionaries(d.find("Matches")))
            for (const PropertyList& m : *matches) children.push_back(parseMatch(m));
        if (type == "MatchAll") return XProtectMatch::All{std::move(children)};
        return XProtectMatch::Any{std::move(children)};
    }
    FileCondition c;
    // Stands in for an absent or mistyped MatchFile, so the lookups below need no null tests.
    static const PropertyList emptyDictionary;
    const PropertyList* file = d.find("MatchFile");
    const PropertyList& f = file && file->dictionary() ? *file : emptyDictionary;
    // Set only when the key is present: true for the two program types, false for any other.
    if (const std::string* t = f.text("NSURLTypeIdentifierKey"))
        c.isExecutable = *t == "public.unix-executable" || *t == "com.apple.mach-o-dylib";
    if (const std::string* name = f.text("NSURLNameKey")) c.name = *name;
    if (const PropertyList* size = f.find("NSURLFileSizeKey")) c.size = signed64(*size);
    if (const std::string* pattern = d.text("Pattern")) c.pattern = bytesFromHexString(*pattern);
    if (const PropertyList* identity = d.find("Identity"))
        if (const PropertyList::Data* bytes = identity->data()) c.identity = hexString(*bytes);
    return c;
}

// One entry naming a program by its SHA-1 alone.
const std::string* plainIdentity(const std::vector<XProtectMatch>& parsed) {
    // The identities map holds nothing but a hash and a description, so an entry with any further
    // condition must stay a full signature. The returned pointer refers into `parsed` and is valid
    // only while that vector is unchanged.
    if (parsed.size() != 1) return nullptr;
    const FileCondition* c = std::get_if<FileCondition>(&parsed.front());
    if (!c || !c->identity || c->pattern || c->name || c->size || !c->isExecutable) return nullptr;
    return &*c->identity;
}

void readSignatures(const std::string& path, ThreatLists& lists) {
    std::optional<PropertyList> root = platform::readPropertyList(path);
    const PropertyList::Array* entries = root ? arrayOfDictionaries(&*root) : nullptr;
    if (!entries) return;
    for (const PropertyList& entry : *entries) {
        const std::string* description = entry.text("Description");
        const PropertyList::Array* matches = arrayOfDictionaries(entry.find("Matches"));
        // A faulty entry is skipped alone; those after it still load.
        if (!description || !matches || matches->empty()) continue;
        std::vector<XProtectMatch> parsed;
        for (const PropertyList& m : *matches) parsed.push_back(parseMatch(m));
        // A single executable condition with only a hash becomes a map entry, where a repeated
        // hash takes the later description. Everything else, such as a hash plus a file name,
        // becomes a signature whose top-level conditions are joined by All.
        if (const std::string* identity = plainIdentity(parsed))
            lists.identities[*identity] = *description;
        else
            lists.signatures.push_back({*description, XProtectMatch::All{std::move(parsed)}});
    }
}

void readExtensions(const std::string& path, ThreatLists& lists) {
    std::optional<PropertyList> root = platform::readPropertyList(path);
    const PropertyList* blocklist = root ? root->find("ExtensionBlacklist") : nullptr;
    if (!blocklist || !blocklist->dictionary()) return;
    const PropertyList::Array* extensions = arrayOfDictionaries(blocklist->find("Extensions"));
    if (!extensions) return;
    for (const PropertyList& e : *extensions) {
        const std::string* bundleID = e.text("CFBundleIdentifier");
        const std::string* team = e.text("Developer Identifier");
        // Both parts are needed, since the key names the pair: team "TEAM1" and bundle
        // "com.example.ext" give "TEAM1|com.example.ext".
        if (bundleID && team) lists.blockedExtensions.insert(*team + "|" + *bundleID);
    }
}

void readVersion(const std::string& path, ThreatLists& lists) {
    std::optional<PropertyList> root = platform::readPropertyList(path);
    if (const std::string* version = root ? root->text("CFBundleShortVersionString") : nullptr)
        lists.appleVersion = *version;
}

void readIndicators(const std::vector<ThreatIndicator>& kiv, ThreatLists& lists) {
    for (const ThreatIndicator& t : kiv) {
        // Malformed indicators are dropped one by one. For a value given twice within one kind,
        // the later name wins.
        if (!t.isWellFormed()) continue;
        switch (t.kind) {
            case ThreatIndicator::Kind::sha256: lists.kivSHA256[t.value] = t.name; break;
            case ThreatIndicator::Kind::cdhash: lists.kivCDHashes[t.value] = t.name; break;
            case ThreatIndicator::Kind::teamID: lists.kivTeams[t.value] = t.name; break;
            case ThreatIndicator::Kind::bundleID: lists.kivBundleIDs[t.value] = t.name; break;
        }
    }
}

}  // namespace

std::int64_t ThreatLists::appleCount() const {
    // Counts what was stored, after duplicates merged; a signature counts as one however many
    // conditions it holds.
    return static_cast<std::int64_t>(blockedCDHashes.size() + blockedTeams.size() + identities.size() +
                                     signatures.size() + blockedExtensions.size());
}

std::int64_t ThreatLists::kivCount() const {
    return static_cast<std::int64_t>(kivSHA256.size() + kivCDHashes.size() + kivTeams.size() + kivBundleIDs.size());
}

ThreatLists ThreatLists::load(const std::string& appleFolder, const std::vector<ThreatIndicator>& kiv,
                              std::int64_t kivVersion) {
    // The readers may run in any order, but the index is built from the signatures and so has to
    // come after them. The version is stored because the engine's cache compares it to decide on a
    // reload.
    ThreatLists lists;
    const std::string resources = appleFolder + "/Resources";
    readGatekeeper(resources + "/gk.db", lists);
    readSignatures(resources + "/XProtect.plist", lists);
    readExtensions(resources + "/XProtect.meta.plist", lists);
    readVersion(appleFolder + "/Info.plist", lists);
    readIndicators(kiv, lists);
    lists.kivVersion = kivVersion;
    lists.indexSignatures();
    return lists;
}

// Must run again after any change to the signatures, as the index does not follow them by itself.
void ThreatLists::indexSignatures() { signatureIndex = std::make_shared<const SignatureIndex>(signatures); }

// The index is left out: it derives from the signatures, and comparing the pointers would make two
// equal loads differ.
bool ThreatLists::operator==(const ThreatLists& o) const {
    return blockedCDHashes == o.blockedCDHashes && blockedTeams == o.blockedTeams && identities == o.identities &&
           signatures == o.signatures && blockedExtensions == o.blockedExtensions && kivSHA256 == o.kivSHA256 &&
           kivCDHashes == o.kivCDHashes && kivTeams == o.kivTeams && kivBundleIDs == o.kivBundleIDs &&
           appleVersion == o.appleVersion && kivVersion == o.kivVersion;
}

}  // namespace kiv
