/*
 * Carries the built-in rule pack as JSON text and turns it into a RulePack the first time someone
 * asks. BundledRulePack::pack() keeps one OnceDecodedRulePack for the life of the program; that
 * object runs decodeRulePack under a once flag and then hands out references to the stored result.
 * A text that cannot be decoded is logged and replaced by an empty pack, so callers get a usable
 * value rather than a decoding error. The pack is not written again after that, which is why
 * threads can share it without a lock.
 */
#include "RulesKit/BundledRulePack.h"

#include "CleanerCore/Log.h"

namespace kiv {

// The method is const yet fills pack_ on the first call, which is why the flag and the pack are
// mutable in the class. It returns a reference into this object, not a copy, so the object must
// outlive each use of the result. The text is held as a view and not copied either: its characters
// must stay in place until the first call has finished, because decoding waits until then.
const RulePack& OnceDecodedRulePack::pack() const {
    // If two threads arrive together, one runs the lambda and the other blocks until it has
    // finished. A callable that ends by throwing leaves a once flag unset, so the next caller
    // would decode again; catching DecodingError inside the lambda makes a bad text count as done.
    // Another exception, such as std::bad_alloc, is not caught here: it reaches the caller, and a
    // later call tries once more.
    std::call_once(once_, [this] {
        try {
            // The pack is assigned only after the whole text has decoded. With twenty good rules
            // and one bad one, decodeRulePack throws before the assignment, so a partly filled
            // pack is never visible.
            pack_ = decodeRulePack(text_);
        } catch (const DecodingError&) {
            Log::rules.fault("The rules inside the app cannot be read");
            // An empty pack needs no special handling by callers: activeRules() returns an empty
            // list, and isSwitchedOn() gives back the caller's default, since there is no switch
            // map to look in.
            pack_ = RulePack{};
        }
    });
    // call_once returns only after the finished decode is visible to this thread, so the read
    // needs no lock. Reading pack_ without passing through the flag first would be a data race.
    return pack_;
}

namespace BundledRulePack {

// The raw string's own delimiter lets quotes and backslashes stand unescaped. The line break after
// the opening is plain whitespace to the parser, but the text must otherwise be strict JSON, with
// no comments or trailing commas. ruleFromJSON needs id, category, anchor, match, safety and
// reason in each rule and looks up the optional keys by exact name. One rule with a missing field
// or an unknown anchor fails the whole pack, not just itself, so a new anchor name needs its row
// in the anchor table first.
const std::string_view json = R"json(
{
  "version": 2,
  "minimumAppBuild": 10,
  "switches": {},
  "withdrawn": [],
  "rules": [
    {
      "id": "junk.user-caches",
      "category": "userCaches",
      "anchor": "userCaches",
      "match": "children",
      "exclude": [
        "com.apple.*", "group.com.apple.*", "Apple", "CloudKit", "GameKit", "GeoServices", "PassKit",
        "FamilyCircle", "familycircled", "askpermissiond", "TemporaryItems", "Metadata",
        "MobileAsset*", "SiriTTS*", "storeassetd", "appstoreagent", "nsurlsessiond", "ckd", "akd",
        "parsecd", "assistantd", "suggestd", "routined", "searchpartyd", "Kiv Tidewell",
        "com.kiv.tidewell*"
      ],
      "review": [
        "ms-playwright*", "org.webkit.Playwright", "JetBrains", "Google", "Firefox", "Microsoft*",
        "com.docker.*", "pip", "pypoetry", "Homebrew", "Yarn", "node-gyp", "go-build", "*.ShipIt",
        "CocoaPods", "org.swift.swiftpm", "flutter_engine", "dotnet-projectdata", "sourcekit-lsp",
        "swift-package", "composer", "python", "goimports", "copilot", "claude-cli-nodejs", "JNA",
        "com.github.cirruslabs.tart", "bazel*", "gradle*", "Unity*", "com.unity3d.*"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "ownerFromName": true,
      "reason": "Apps make their caches again when they need them."
    },
    {
      "id": "junk.container-caches",
      "category": "userCaches",
      "anchor": "userContainers",
      "match": "glob",
      "pattern": "*/Data/Library/Caches",
      "exclude": [
        "com.apple.*", "group.com.apple.*"
      ],
      "review": [
        "com.docker.*"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "ownerFromName": true,
      "reason": "Caches of an app from the App Store. The app makes them again when it needs them."
    },
    {
      "id": "junk.user-logs",
      "category": "userLogs",
      "anchor": "userLogs",
      "match": "children",
      "exclude": [
        "com.apple.*", "Kiv Tidewell"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "ownerFromName": true,
      "reason": "Apps only read their logs when something goes wrong, and start new ones at once."
    },
    {
      "id": "junk.system-caches",
      "category": "systemCaches",
      "anchor": "systemCaches",
      "match": "children",
      "exclude": [
        "com.apple.*", "Apple*", "ColorSync", "Desktop Pictures"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "ownerFromName": true,
      "reason": "Programs that run for everyone on this Mac make their caches again when they need them."
    },
    {
      "id": "junk.system-logs",
      "category": "systemLogs",
      "anchor": "systemLogs",
      "match": "children",
      "exclude": [
        "com.apple.*"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "reason": "Old records of programs that run for everyone on this Mac."
    },
    {
      "id": "junk.var-log-archives",
      "category": "systemLogs",
      "anchor": "varLog",
      "match": "files",
      "include": [
        "*.gz", "*.bz2", "*.xz", "*.zst", "*.[0-9]", "*.[0-9][0-9]", "*.old"
      ],
      "safety": "safe",
      "fileMethod": "delete",
      "reason": "Old, rotated system logs that macOS keeps only for reference."
    },
    {
      "id": "junk.xcode-derived-data",
      "category": "xcodeJunk",
      "anchor": "xcode",
      "match": "glob",
      "pattern": "DerivedData/*",
      "exclude": [
        "ModuleCache.noindex"
      ],
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.dt.Xcode",
      "reason": "Xcode builds these again the next time you build the project."
    },
    {
      "id": "junk.xcode-module-cache",
      "category": "xcodeJunk",
      "anchor": "xcode",
      "match": "glob",
      "pattern": "DerivedData/ModuleCache.noindex",
      "safety": "safe",
      "folderMethod": "deleteContents",
      "owner": "com.apple.dt.Xcode",
      "reason": "Xcode builds these again the next time you build a project."
    },
    {
      "id": "junk.xcode-device-support",
      "category": "xcodeJunk",
      "anchor": "xcode",
      "match": "glob",
      "pattern": "*DeviceSupport/*",
      "safety": "review",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.dt.Xcode",
      "reason": "Xcode copies these from a device again when you connect it, which takes a few minutes."
    },
    {
      "id": "junk.xcode-device-logs",
      "category": "xcodeJunk",
      "anchor": "xcode",
      "match": "glob",
      "pattern": "*Device*Logs/*",
      "safety": "review",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.dt.Xcode",
      "reason": "Logs Xcode copied from your devices."
    },
    {
      "id": "junk.simulator-caches",
      "category": "xcodeJunk",
      "anchor": "coreSimulator",
      "match": "glob",
      "pattern": "Caches/*",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.iphonesimulator",
      "reason": "Simulator caches. The simulator makes them again the next time it starts."
    },
    {
      "id": "junk.simulator-temp",
      "category": "xcodeJunk",
      "anchor": "coreSimulator",
      "match": "glob",
      "pattern": "Temp/*",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.iphonesimulator",
      "reason": "Temporary simulator files."
    },
    {
      "id": "junk.device-backups",
      "category": "deviceBackups",
      "anchor": "deviceBackups",
      "match": "children",
      "safety": "review",
      "folderMethod": "trash",
      "fileMethod": "trash",
      "reason": "A backup of an iPhone or iPad. Check that you no longer need it."
    },
    {
      "id": "junk.mail-downloads",
      "category": "mailAttachments",
      "anchor": "mailDownloads",
      "match": "children",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.apple.mail",
      "reason": "A copy Mail made when you opened an attachment. The attachment stays in the message."
    },
    {
      "id": "junk.trash",
      "category": "trash",
      "anchor": "userTrash",
      "match": "children",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "reason": "You moved this to the Trash."
    },
    {
      "id": "ai.claude",
      "category": "aiClutter",
      "anchor": "applicationSupport",
      "match": "glob",
      "pattern": "Claude/*",
      "include": [
        "Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
        "CachedData", "CachedExtensionVSIXs", "logs"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "owner": "com.anthropic.claudefordesktop",
      "reason": "Web caches and logs of Claude. Claude makes them again when it needs them; your chats and settings are not touched."
    },
    {
      "id": "ai.cursor",
      "category": "aiClutter",
      "anchor": "applicationSupport",
      "match": "glob",
      "pattern": "Cursor/*",
      "include": [
        "Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
        "CachedData", "CachedExtensionVSIXs", "logs"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "owner": "com.todesktop.230313mzl4w4u92",
      "reason": "Web caches and logs of Cursor. Cursor makes them again when it needs them; your chats and settings are not touched."
    },
    {
      "id": "ai.windsurf",
      "category": "aiClutter",
      "anchor": "applicationSupport",
      "match": "glob",
      "pattern": "Windsurf/*",
      "include": [
        "Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
        "CachedData", "CachedExtensionVSIXs", "logs"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "owner": "com.exafunction.windsurf",
      "reason": "Web caches and logs of Windsurf. Windsurf makes them again when it needs them; your chats and settings are not touched."
    },
    {
      "id": "ai.devin",
      "category": "aiClutter",
      "anchor": "applicationSupport",
      "match": "glob",
      "pattern": "Devin/*",
      "include": [
        "Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
        "CachedData", "CachedExtensionVSIXs", "logs"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "owner": "com.exafunction.windsurf",
      "reason": "Web caches and logs of Devin. Devin makes them again when it needs them; your chats and settings are not touched."
    },
    {
      "id": "ai.lm-studio",
      "category": "aiClutter",
      "anchor": "applicationSupport",
      "match": "glob",
      "pattern": "LM Studio/*",
      "include": [
        "Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
        "CachedData", "CachedExtensionVSIXs", "logs"
      ],
      "safety": "safe",
      "folderMethod": "deleteContents",
      "fileMethod": "delete",
      "owner": "ai.elementlabs.lmstudio",
      "reason": "Web caches and logs of LM Studio. LM Studio makes them again when it needs them; your chats and settings are not touched."
    },
    {
      "id": "ai.ollama-logs",
      "category": "aiClutter",
      "anchor": "ollama",
      "match": "glob",
      "pattern": "logs/*",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "com.electron.ollama",
      "reason": "Ollama's logs. Ollama starts new ones when it runs; your models are not touched."
    },
    {
      "id": "ai.lm-studio-server-logs",
      "category": "aiClutter",
      "anchor": "lmStudio",
      "match": "glob",
      "pattern": "server-logs/*",
      "safety": "safe",
      "folderMethod": "delete",
      "fileMethod": "delete",
      "owner": "ai.elementlabs.lmstudio",
      "reason": "Logs of LM Studio's local server. It starts new ones when it runs; your models are not touched."
    }
  ],
  "threats": [
    {
      "kind": "sha256",
      "value": "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f",
      "name": "EICAR test file (harmless)"
    }
  ]
}
)json";

// Nothing is decoded at program start; a program that never asks for the bundled rules never pays
// for parsing them. Each call returns a reference to the same object, which callers may keep or
// share until the program destroys its static objects.
const RulePack& pack() {
    // The language makes a local static initialise once even with several threads calling, and
    // here that step only stores a view. The view points into a string literal, which lives as
    // long as the program, so the text is still there when the decode comes. The decode has its
    // own guard in the once flag.
    static const OnceDecodedRulePack bundled(json);
    // The first call decodes here; later ones pass the flag and return at once. The reference
    // stays valid because bundled is static, not a plain local.
    return bundled.pack();
}

}  // namespace BundledRulePack
}  // namespace kiv
