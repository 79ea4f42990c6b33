/*
 * Holds the release notes as a fixed table and looks them up by version. The one-argument notes
 * searches the table that the other overload builds, and both return references to static data, so
 * callers copy nothing and need not manage lifetime.
 */
#include "KivTidewell/WhatsNew.h"

namespace kiv {

const std::map<std::string, std::vector<WhatsNew::Note>>& WhatsNew::notes() {
    // Built once, on the first call, and constant from then on. Within a version the vector order
    // is the display order. Keys sort as text, so "2.10.0" would come before "2.2.0"; do not take
    // the last key for the newest version.
    static const std::map<std::string, std::vector<Note>> table = {
        {"2.1.0",
         {{"macwindow", "A new main window",
           "A new home for Smart Scan, clearer scan results and review, and a new app icon."},
          {"hand.raised", "Anonymous usage counts",
           "The app now sends anonymous usage counts, to learn what to make better. They never include file names or "
           "your email. Turn them off in Settings \u203A Your data."}}},
        {"2.0.0",
         {{"shield.lefthalf.filled", "Protection",
           "A malware check against Apple's XProtect list of known Mac malware, a privacy cleanup, and a watch on the "
           "folders new programs arrive in. It is not a full antivirus."},
          {"heart.text.square", "Assistant",
           "Mac Health grades your Mac and says what to do next. Ask questions about your Mac in plain words; the "
           "assistant only looks and changes nothing."},
          {"icloud", "Cloud",
           "See what your cloud drives keep on this Mac, and free up space by keeping big files online only."},
          {"square.grid.2x2", "App updates and more",
           "Updates for apps from the App Store and the web, apps grouped by store or maker, similar and blurry photos, "
           "and Time Machine snapshots."},
          {"wrench.and.screwdriver", "Tools",
           "Every tool in one place, with favorites. Screen cleaning, Shortcuts, a Finder menu for uninstalling, and "
           "read-only tools for AI apps."},
          {"menubar.rectangle", "Menu bar",
           "Processor, battery, network, Bluetooth and drives at a glance, with a speed test and one-click eject."}}},
    };
    return table;
}

const std::vector<WhatsNew::Note>& WhatsNew::notes(const std::string& version) {
    // A shared empty list, so a miss can also return a reference that stays valid.
    static const std::vector<Note> none;
    // The match is on the exact text: "2.1.0" is found, "2.1" is not. find also leaves the table
    // as it is.
    auto found = notes().find(version);
    return found == notes().end() ? none : found->second;
}

}  // namespace kiv
