// The built-in sample result: what a Mac might show after a Cleanup and Files scan, with a part of
// each kind the screens draw differently.
#include "ScanFlowUI/ResultFile.h"

namespace kiv::resultFile {

// Returns a JSON text held in a string literal, so the pointer stays valid for the whole run and
// must not be freed. The "json" delimiter is needed because a path ending in "17.4 (21E219)" puts
// a parenthesis right before a quote, which would end a plain raw string there. The three System
// Junk categories each repeat the same section object, so an edit to one belongs in all three.
// Item order matters in the duplicate and photo sets: selectAllButFirst leaves the first unticked.
// Mail attachments has no groups, and its lock alone keeps it listed after a clean.
const char* sampleText() {
    return R"json({"categories": [
  {"id": "userCaches", "title": "User cache files", "symbol": "archivebox",
   "explanation": "Temporary files apps keep to work faster. Apps make them again when they need them.",
   "section": {"id": "systemJunk", "title": "System Junk",
               "explanation": "Files your Mac and apps make for a while, then no longer need: caches, logs, build files and old copies."},
   "groups": [
    {"id": "com.apple.Safari", "title": "Safari", "items": [
      {"path": "/Users/sample/Library/Caches/com.apple.Safari/WebKitCache", "title": "WebKitCache",
       "bytes": 412000000, "safety": "safe", "privilege": "user", "reason": "Safari fills this again as you browse."},
      {"path": "/Users/sample/Library/Caches/com.apple.Safari/fsCachedData", "title": "fsCachedData",
       "bytes": 96500000, "safety": "safe", "privilege": "user"}]},
    {"id": "com.spotify.client", "title": "Spotify", "subtitle": "Running", "items": [
      {"path": "/Users/sample/Library/Caches/com.spotify.client/Data", "title": "Data",
       "bytes": 1280000000, "safety": "safe", "privilege": "user", "flags": 10,
       "reason": "Spotify is running. Quit it to clean this."}]}]},
  {"id": "systemCaches", "title": "System cache files", "symbol": "internaldrive",
   "explanation": "Caches of programs that run for everyone on this Mac. Removing them needs an administrator password.",
   "section": {"id": "systemJunk", "title": "System Junk",
               "explanation": "Files your Mac and apps make for a while, then no longer need: caches, logs, build files and old copies."},
   "groups": [
    {"id": "com.apple.iconservices", "title": "", "items": [
      {"path": "/Library/Caches/com.apple.iconservices.store", "title": "com.apple.iconservices.store",
       "bytes": 220000000, "safety": "review", "privilege": "admin",
       "reason": "macOS draws its icons again after a restart."}]}]},
  {"id": "xcodeJunk", "title": "Xcode junk", "symbol": "hammer",
   "explanation": "Build files, device files and simulator caches that Xcode makes again when it needs them. Archives and your projects are never touched.",
   "section": {"id": "systemJunk", "title": "System Junk",
               "explanation": "Files your Mac and apps make for a while, then no longer need: caches, logs, build files and old copies."},
   "groups": [
    {"id": "DerivedData", "title": "Derived data", "items": [
      {"path": "/Users/sample/Library/Developer/Xcode/DerivedData/Tidewell-abcd", "title": "Tidewell-abcd",
       "bytes": 3400000000, "safety": "safe", "privilege": "user"}]},
    {"id": "DeviceSupport", "title": "Device support", "items": [
      {"path": "/Users/sample/Library/Developer/Xcode/iOS DeviceSupport/17.4 (21E219)", "title": "17.4 (21E219)",
       "bytes": 5100000000, "safety": "risky", "privilege": "user",
       "reason": "Xcode needs this again to debug a device with this version."}]}]},
  {"id": "mailAttachments", "title": "Mail attachments", "symbol": "paperclip",
   "explanation": "Copies of attachments you opened in Mail. The attachments stay in your messages.",
   "lock": "fullDiskAccess",
   "section": {"id": "mail", "title": "Mail",
               "explanation": "Copies of the attachments you opened in Mail, and the messages in its Trash."},
   "groups": []},
  {"id": "trash", "title": "Trash", "symbol": "trash",
   "explanation": "Everything in the Trash on this Mac and on connected drives. Emptying the Trash cannot be undone.",
   "section": {"id": "trashBins", "title": "Trash Bins",
               "explanation": "Everything in the Trash on this Mac and on the drives connected to it."},
   "groups": [
    {"id": "home", "title": "Your Trash", "items": [
      {"path": "/Users/sample/.Trash/Old Invoices", "title": "Old Invoices", "bytes": 64000000,
       "safety": "safe", "privilege": "user"},
      {"path": "/Users/sample/.Trash/Screen Recording 2024-03-02.mov", "title": "Screen Recording 2024-03-02.mov",
       "bytes": 830000000, "safety": "safe", "privilege": "user"}]}]},
  {"id": "duplicates", "title": "Duplicates", "symbol": "doc.on.doc",
   "explanation": "Files with exactly the same contents. Keep one of each set; the oldest copy is listed first.",
   "groups": [
    {"id": "set-1", "title": "Holiday.mp4", "subtitle": "3 copies", "items": [
      {"path": "/Users/sample/Movies/Holiday.mp4", "title": "Holiday.mp4", "bytes": 4200000000,
       "safety": "review", "privilege": "user"},
      {"path": "/Users/sample/Desktop/Holiday.mp4", "title": "Holiday.mp4", "bytes": 4200000000,
       "safety": "review", "privilege": "user",
       "reason": "Has exactly the same contents as the other files in this set. It goes to the Trash."},
      {"path": "/Users/sample/Downloads/Holiday copy.mp4", "title": "Holiday copy.mp4", "bytes": 4200000000,
       "safety": "review", "privilege": "user",
       "reason": "Has exactly the same contents as the other files in this set. It goes to the Trash."}]},
    {"id": "set-2", "title": "Tax Return 2023.pdf", "subtitle": "2 copies", "items": [
      {"path": "/Users/sample/Documents/Tax Return 2023.pdf", "title": "Tax Return 2023.pdf", "bytes": 2400000,
       "safety": "review", "privilege": "user"},
      {"path": "/Users/sample/Downloads/Tax Return 2023.pdf", "title": "Tax Return 2023.pdf", "bytes": 2400000,
       "safety": "review", "privilege": "user",
       "reason": "Has exactly the same contents as the other files in this set. It goes to the Trash."}]}]},
  {"id": "photos.similar", "title": "Similar photos", "symbol": "square.on.square",
   "explanation": "Sets of photos taken moments apart that look alike. The first in each set is the one we would keep: “Keep the best” ticks the others.",
   "groups": [
    {"id": "burst-1", "title": "3 similar photos", "subtitle": "2 May 2024", "items": [
      {"path": "/Users/sample/Pictures/Photos Library.photoslibrary/originals/A/IMG_4101.HEIC", "title": "IMG_4101.HEIC",
       "bytes": 3100000, "safety": "review", "privilege": "user", "reason": "The best of the set"},
      {"path": "/Users/sample/Pictures/Photos Library.photoslibrary/originals/A/IMG_4102.HEIC", "title": "IMG_4102.HEIC",
       "bytes": 2900000, "safety": "review", "privilege": "user", "reason": "Similar"},
      {"path": "/Users/sample/Pictures/Photos Library.photoslibrary/originals/A/IMG_4103.HEIC", "title": "IMG_4103.HEIC",
       "bytes": 3000000, "safety": "review", "privilege": "user", "reason": "Similar"}]}]}
]})json";
}

}  // namespace kiv::resultFile
