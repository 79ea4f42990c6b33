/*
 * Compares the rule pack built into the app with a second copy of its content written out here, so
 * a change to the pack has to be made in both places. One table holds the single values of each
 * rule and is matched by position; another holds the name lists and is matched by rule id, where a
 * rule without a row must have no lists. The threat indicator is checked by hashing its test text
 * again. The last test damages a copy of the pack's text and has several threads read it at once,
 * expecting one shared empty pack and one log record.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <thread>
#include <vector>

#include "CleanerCore/Log.h"
#include "RulesKit/BundledRulePack.h"

using namespace kiv;

namespace {

// The optional fields keep a value that is absent from the pack apart from one that is written
// there: junk.system-logs expects no ownerFromName at all, which is not the same as false.
// Include, exclude and review lists are left to the NameLists test.
struct Expected {
    const char* id;
    const char* category;
    AnchorID anchor;
    MatchKind match;
    std::optional<std::string> pattern;
    SafetyLevel safety;
    std::optional<RemovalMethod> folderMethod;
    std::optional<RemovalMethod> fileMethod;
    std::optional<bool> ownerFromName;
    std::optional<std::string> owner;
    const char* reason;
};

using M = RemovalMethod;
using Names = std::vector<std::string>;

// The rows stand in the order of the pack, because EveryRuleAsWritten pairs them by index. A rule
// added in the middle of the pack needs its row at the same place here, or the rows after it are
// compared with the wrong rules.
const Expected expectedRules[] = {
    {"junk.user-caches", "userCaches", AnchorID::userCaches, MatchKind::children, std::nullopt, SafetyLevel::safe,
     M::deleteContents, M::delete_, true, std::nullopt, "Apps make their caches again when they need them."},
    {"junk.container-caches", "userCaches", AnchorID::userContainers, MatchKind::glob, "*/Data/Library/Caches",
     SafetyLevel::safe, M::deleteContents, std::nullopt, true, std::nullopt,
     "Caches of an app from the App Store. The app makes them again when it needs them."},
    {"junk.user-logs", "userLogs", AnchorID::userLogs, MatchKind::children, std::nullopt, SafetyLevel::safe,
     M::deleteContents, M::delete_, true, std::nullopt,
     "Apps only read their logs when something goes wrong, and start new ones at once."},
    {"junk.system-caches", "systemCaches", AnchorID::systemCaches, MatchKind::children, std::nullopt, SafetyLevel::safe,
     M::deleteContents, M::delete_, true, std::nullopt,
     "Programs that run for everyone on this Mac make their caches again when they need them."},
    {"junk.system-logs", "systemLogs", AnchorID::systemLogs, MatchKind::children, std::nullopt, SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, std::nullopt,
     "Old records of programs that run for everyone on this Mac."},
    {"junk.var-log-archives", "systemLogs", AnchorID::varLog, MatchKind::files, std::nullopt, SafetyLevel::safe,
     std::nullopt, M::delete_, std::nullopt, std::nullopt,
     "Old, rotated system logs that macOS keeps only for reference."},
    {"junk.xcode-derived-data", "xcodeJunk", AnchorID::xcode, MatchKind::glob, "DerivedData/*", SafetyLevel::safe,
     M::delete_, M::delete_, std::nullopt, "com.apple.dt.Xcode",
     "Xcode builds these again the next time you build the project."},
    {"junk.xcode-module-cache", "xcodeJunk", AnchorID::xcode, MatchKind::glob, "DerivedData/ModuleCache.noindex",
     SafetyLevel::safe, M::deleteContents, std::nullopt, std::nullopt, "com.apple.dt.Xcode",
     "Xcode builds these again the next time you build a project."},
    {"junk.xcode-device-support", "xcodeJunk", AnchorID::xcode, MatchKind::glob, "*DeviceSupport/*",
     SafetyLevel::review, M::delete_, M::delete_, std::nullopt, "com.apple.dt.Xcode",
     "Xcode copies these from a device again when you connect it, which takes a few minutes."},
    {"junk.xcode-device-logs", "xcodeJunk", AnchorID::xcode, MatchKind::glob, "*Device*Logs/*", SafetyLevel::review,
     M::delete_, M::delete_, std::nullopt, "com.apple.dt.Xcode", "Logs Xcode copied from your devices."},
    {"junk.simulator-caches", "xcodeJunk", AnchorID::coreSimulator, MatchKind::glob, "Caches/*", SafetyLevel::safe,
     M::delete_, M::delete_, std::nullopt, "com.apple.iphonesimulator",
     "Simulator caches. The simulator makes them again the next time it starts."},
    {"junk.simulator-temp", "xcodeJunk", AnchorID::coreSimulator, MatchKind::glob, "Temp/*", SafetyLevel::safe,
     M::delete_, M::delete_, std::nullopt, "com.apple.iphonesimulator", "Temporary simulator files."},
    {"junk.device-backups", "deviceBackups", AnchorID::deviceBackups, MatchKind::children, std::nullopt,
     SafetyLevel::review, M::trash, M::trash, std::nullopt, std::nullopt,
     "A backup of an iPhone or iPad. Check that you no longer need it."},
    {"junk.mail-downloads", "mailAttachments", AnchorID::mailDownloads, MatchKind::children, std::nullopt,
     SafetyLevel::safe, M::delete_, M::delete_, std::nullopt, "com.apple.mail",
     "A copy Mail made when you opened an attachment. The attachment stays in the message."},
    {"junk.trash", "trash", AnchorID::userTrash, MatchKind::children, std::nullopt, SafetyLevel::safe, M::delete_,
     M::delete_, std::nullopt, std::nullopt, "You moved this to the Trash."},
    {"ai.claude", "aiClutter", AnchorID::applicationSupport, MatchKind::glob, "Claude/*", SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, "com.anthropic.claudefordesktop",
     "Web caches and logs of Claude. Claude makes them again when it needs them; your chats and settings are not "
     "touched."},
    {"ai.cursor", "aiClutter", AnchorID::applicationSupport, MatchKind::glob, "Cursor/*", SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, "com.todesktop.230313mzl4w4u92",
     "Web caches and logs of Cursor. Cursor makes them again when it needs them; your chats and settings are not "
     "touched."},
    {"ai.windsurf", "aiClutter", AnchorID::applicationSupport, MatchKind::glob, "Windsurf/*", SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, "com.exafunction.windsurf",
     "Web caches and logs of Windsurf. Windsurf makes them again when it needs them; your chats and settings are not "
     "touched."},
    {"ai.devin", "aiClutter", AnchorID::applicationSupport, MatchKind::glob, "Devin/*", SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, "com.exafunction.windsurf",
     "Web caches and logs of Devin. Devin makes them again when it needs them; your chats and settings are not "
     "touched."},
    {"ai.lm-studio", "aiClutter", AnchorID::applicationSupport, MatchKind::glob, "LM Studio/*", SafetyLevel::safe,
     M::deleteContents, M::delete_, std::nullopt, "ai.elementlabs.lmstudio",
     "Web caches and logs of LM Studio. LM Studio makes them again when it needs them; your chats and settings are not "
     "touched."},
    {"ai.ollama-logs", "aiClutter", AnchorID::ollama, MatchKind::glob, "logs/*", SafetyLevel::safe, M::delete_,
     M::delete_, std::nullopt, "com.electron.ollama",
     "Ollama's logs. Ollama starts new ones when it runs; your models are not touched."},
    {"ai.lm-studio-server-logs", "aiClutter", AnchorID::lmStudio, MatchKind::glob, "server-logs/*", SafetyLevel::safe,
     M::delete_, M::delete_, std::nullopt, "ai.elementlabs.lmstudio",
     "Logs of LM Studio's local server. It starts new ones when it runs; your models are not touched."},
};

// Returns a reference into the pack, so the pack must outlive its use. An unknown id throws with
// the id in the message, which fails the test by name instead of handing back something unusable.
const Rule& ruleNamed(const RulePack& pack, std::string_view id) {
    for (const auto& r : pack.rules)
        if (r.id == id) return r;
    throw std::runtime_error("no rule " + std::string(id));
}

// Gives the SHA-256 digest as lowercase hex, two digits for each of its 32 bytes, so 64
// characters. The case matters because the result is compared as plain text.
std::string sha256Hex(std::string_view data) {
    // The buffer has room for the longest digest OpenSSL makes; the final call reports how many
    // bytes were really written, and only those are turned into text.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating NUL. The padding in the format keeps the leading zero, so
        // a byte of 10 gives "0a" and not "a", which would shorten the text and shift the digits
        // after it.
        char b[3];
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    return hex;
}

}  // namespace

TEST(BundledRulePack, DecodesWhole) {
    // The capture opens before the pack is asked for, so anything logged from here on, including
    // by the fresh decoding below, reaches the check at the end.
    ScopedLogCapture capture;
    const RulePack& pack = BundledRulePack::pack();
    // Two calls must give the same object, not just equal ones: the pack is kept, and callers can
    // hold on to the reference.
    EXPECT_EQ(&pack, &BundledRulePack::pack());
    // The kept pack must equal a fresh decoding of the text it came from.
    EXPECT_EQ(pack, decodeRulePack(BundledRulePack::json));
    EXPECT_EQ(pack.version, 2);
    EXPECT_EQ(pack.minimumAppBuild, 10);
    // Switches and withdrawn rules are present but empty, while announcements are absent. These
    // are different states of the optional, so presence is asserted before the content is looked
    // at.
    ASSERT_TRUE(pack.switches);
    EXPECT_TRUE(pack.switches->empty());
    ASSERT_TRUE(pack.withdrawn);
    EXPECT_TRUE(pack.withdrawn->empty());
    EXPECT_FALSE(pack.announcements);
    // With nothing withdrawn, the active rules are the whole list in its original order.
    EXPECT_EQ(pack.activeRules(), pack.rules);
    // The pack has no switches, so the answer is the fallback the caller passes in: true gives
    // true and false gives false.
    EXPECT_TRUE(pack.isSwitchedOn("area.cleanup", true));
    EXPECT_FALSE(pack.isSwitchedOn("area.cleanup", false));
    EXPECT_TRUE(capture.sink().records().empty());
}

TEST(BundledRulePack, EveryRuleAsWritten) {
    const RulePack& pack = BundledRulePack::pack();
    // This has to stop the test rather than just record a failure, because the loop uses one index
    // for both lists and would read past the end of the table if the pack were longer.
    ASSERT_EQ(pack.rules.size(), std::size(expectedRules));
    for (size_t i = 0; i < pack.rules.size(); ++i) {
        const Rule& r = pack.rules[i];
        const Expected& e = expectedRules[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.category, e.category);
        EXPECT_EQ(r.anchor, e.anchor);
        EXPECT_EQ(r.match, e.match);
        EXPECT_EQ(r.pattern, e.pattern);
        EXPECT_EQ(r.safety, e.safety);
        EXPECT_EQ(r.folderMethod, e.folderMethod);
        EXPECT_EQ(r.fileMethod, e.fileMethod);
        EXPECT_EQ(r.ownerFromName, e.ownerFromName);
        EXPECT_EQ(r.owner, e.owner);
        EXPECT_EQ(r.reason, e.reason);
        // No bundled rule sets a minimum age, so these rules find items however new they are.
        EXPECT_FALSE(r.minimumAgeDays);
        // Those ids belong to the junk engine's own finders.
        EXPECT_NE(r.id.rfind("special.", 0), 0u);
    }
    // These three rules leave one of their two methods unset in the table above. The accessors
    // then fall back to delete_, whatever the other method is: junk.container-caches has
    // deleteContents for folders and still gives delete_ for files.
    EXPECT_EQ(ruleNamed(pack, "junk.container-caches").methodForFiles(), M::delete_);
    EXPECT_EQ(ruleNamed(pack, "junk.xcode-module-cache").methodForFiles(), M::delete_);
    EXPECT_EQ(ruleNamed(pack, "junk.var-log-archives").methodForFolders(), M::delete_);
}

TEST(BundledRulePack, NameLists) {
    const RulePack& pack = BundledRulePack::pack();
    // Shared by the five rules whose pattern takes everything directly inside an app's support
    // folder. This include list is what narrows them to caches and logs; without it, settings and
    // chats kept in the same folder would match too.
    const Names aiCaches = {"Cache",      "Code Cache",           "GPUCache",
                            "DawnCache",  "DawnGraphiteCache",    "DawnWebGPUCache",
                            "CachedData", "CachedExtensionVSIXs", "logs"};
    // An absent list and an empty one do not compare equal, so a list the pack leaves out must be
    // nullopt here and not an empty Names.
    struct Lists {
        const char* id;
        std::optional<Names> include, exclude, review;
    };
    const Lists lists[] = {
        {"junk.user-caches", std::nullopt,
         Names{"com.apple.*",  "group.com.apple.*", "Apple",         "CloudKit",       "GameKit",        "GeoServices",
               "PassKit",      "FamilyCircle",      "familycircled", "askpermissiond", "TemporaryItems", "Metadata",
               "MobileAsset*", "SiriTTS*",          "storeassetd",   "appstoreagent",  "nsurlsessiond",  "ckd",
               "akd",          "parsecd",           "assistantd",    "suggestd",       "routined",       "searchpartyd",
               "Kiv Tidewell", "com.kiv.tidewell*"},
         Names{"ms-playwright*",
               "org.webkit.Playwright",
               "JetBrains",
               "Google",
               "Firefox",
               "Microsoft*",
               "com.docker.*",
               "pip",
               "pypoetry",
               "Homebrew",
               "Yarn",
               "node-gyp",
               "go-build",
               "*.ShipIt",
               "CocoaPods",
               "org.swift.swiftpm",
               "flutter_engine",
               "dotnet-projectdata",
               "sourcekit-lsp",
               "swift-package",
               "composer",
               "python",
               "goimports",
               "copilot",
               "claude-cli-nodejs",
               "JNA",
               "com.github.cirruslabs.tart",
               "bazel*",
               "gradle*",
               "Unity*",
               "com.unity3d.*"}},
        {"junk.container-caches", std::nullopt, Names{"com.apple.*", "group.com.apple.*"}, Names{"com.docker.*"}},
        {"junk.user-logs", std::nullopt, Names{"com.apple.*", "Kiv Tidewell"}, std::nullopt},
        {"junk.system-caches", std::nullopt, Names{"com.apple.*", "Apple*", "ColorSync", "Desktop Pictures"},
         std::nullopt},
        {"junk.system-logs", std::nullopt, Names{"com.apple.*"}, std::nullopt},
        {"junk.var-log-archives", Names{"*.gz", "*.bz2", "*.xz", "*.zst", "*.[0-9]", "*.[0-9][0-9]", "*.old"},
         std::nullopt, std::nullopt},
        {"junk.xcode-derived-data", std::nullopt, Names{"ModuleCache.noindex"}, std::nullopt},
        {"ai.claude", aiCaches, std::nullopt, std::nullopt},
        {"ai.cursor", aiCaches, std::nullopt, std::nullopt},
        {"ai.windsurf", aiCaches, std::nullopt, std::nullopt},
        {"ai.devin", aiCaches, std::nullopt, std::nullopt},
        {"ai.lm-studio", aiCaches, std::nullopt, std::nullopt},
    };
    for (const auto& r : pack.rules) {
        SCOPED_TRACE(r.id);
        // Stays null for a rule without a row, and then all three lists are expected to be absent.
        // A list added to such a rule in the pack therefore fails here until it gets a row.
        const Lists* l = nullptr;
        for (const auto& candidate : lists)
            if (r.id == candidate.id) l = &candidate;
        EXPECT_EQ(r.include, l ? l->include : std::nullopt);
        EXPECT_EQ(r.exclude, l ? l->exclude : std::nullopt);
        EXPECT_EQ(r.review, l ? l->review : std::nullopt);
    }
}

TEST(BundledRulePack, EicarIndicator) {
    const RulePack& pack = BundledRulePack::pack();
    // Both assertions guard the call to front(), which is undefined on an empty vector.
    ASSERT_TRUE(pack.threats);
    ASSERT_EQ(pack.threats->size(), 1u);
    const ThreatIndicator& t = pack.threats->front();
    // The raw literal keeps the backslash as a character of the text; in an ordinary literal it
    // would start an escape and change the hash. No closing parenthesis inside the text is
    // followed by a quote, so the plain delimiters are enough.
    const std::string eicar = R"(X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*)";
    EXPECT_EQ(t.kind, ThreatIndicator::Kind::sha256);
    EXPECT_EQ(t.value, sha256Hex(eicar));
    EXPECT_EQ(t.name, "EICAR test file (harmless)");
    EXPECT_TRUE(t.isWellFormed());
}

TEST(BundledRulePack, UnreadableTextGivesTheEmptyPackLoggedOnce) {
    std::string text(BundledRulePack::json);
    // Both texts are 18 characters long and differ in one letter's case, so the JSON stays well
    // formed and only the anchor's name becomes unknown. That one bad rule makes the whole pack
    // unreadable. If the pack's text were laid out differently, find would give npos and replace
    // would throw, so the test cannot go on with an undamaged copy.
    text.replace(text.find("\"anchor\": \"varLog\""), 18, "\"anchor\": \"varlog\"");
    ScopedLogCapture capture;
    OnceDecodedRulePack broken(text);
    std::vector<std::thread> readers;
    // Each thread writes its own slot and the vector never grows after this, so no lock is needed.
    // The index is captured by value because the loop changes it while threads are starting.
    std::vector<const RulePack*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = &broken.pack(); });
    // Every slot must be written before it is read, and joining gives that order.
    for (auto& t : readers) t.join();
    // All eight threads must get the same address, so the first calls share one result even when
    // they race.
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    // The fallback equals a default-made pack: version 0, no rules and no threats.
    EXPECT_EQ(broken.pack(), RulePack{});
    EXPECT_EQ(broken.pack().version, 0);
    EXPECT_FALSE(broken.pack().threats);
    auto records = capture.sink().records();
    // Eight threads and the later calls together leave a single record, so the failure is
    // remembered and not tried or reported again. The assertion also guards the index below.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "rules");
    EXPECT_EQ(records[0].level, LogLevel::fault);
    EXPECT_EQ(records[0].rendered(), "The rules inside the app cannot be read");
    // The record carries no arguments, so no detail of the decoding error goes with the message.
    EXPECT_TRUE(records[0].args.empty());
}
