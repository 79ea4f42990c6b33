/*
 * Keeps the texts of the Cleanup area as constant tables and answers two lookups over them: from
 * an id to its category, and from a category to its section. The table rows do not hold their
 * section; section() works it out by comparing ids, so the two places have to agree on the
 * spelling. What callers get are references and pointers into these tables, which live until the
 * program's statics are destroyed, so nobody frees them and reading them needs no lock.
 */
#include "JunkEngine/JunkCategories.h"

namespace kiv {

// Function-local statics: the language makes each exactly once even when threads race to the first use.

const ScanSection& JunkSections::system() {
    static const ScanSection s{"systemJunk", "System Junk",
                               "Files your Mac and apps make for a while, then no longer need: caches, logs, build "
                               "files and old copies."};
    return s;
}

const ScanSection& JunkSections::ai() {
    static const ScanSection s{"aiTools", "AI Tools",
                               "Caches and logs of the AI apps on this Mac, and the models you downloaded for them."};
    return s;
}

const ScanSection& JunkSections::mail() {
    static const ScanSection s{"mail", "Mail",
                               "Copies of the attachments you opened in Mail, and the messages in its Trash."};
    return s;
}

const ScanSection& JunkSections::trash() {
    static const ScanSection s{"trashBins", "Trash Bins",
                               "Everything in the Trash on this Mac and on the drives connected to it."};
    return s;
}

const std::vector<ScanSection>& JunkSections::all() {
    // Calling the four functions here makes their statics first, so no section can be copied
    // before it exists. The vector holds copies: its first element equals system() but has another
    // address, so compare sections by value and not by pointer.
    static const std::vector<ScanSection> sections{system(), ai(), mail(), trash()};
    return sections;
}

const ScanSection& JunkCategory::section() const {
    // Whole ids are compared, not parts of them: "mailTrash" goes to Mail here and is not caught
    // by the test for "trash" below.
    if (id == "aiClutter" || id == "aiModels") return JunkSections::ai();
    if (id == "mailAttachments" || id == "mailTrash") return JunkSections::mail();
    if (id == "trash") return JunkSections::trash();
    // Most of the table ends here without being named, "userCaches" and "languageFiles" among
    // them. A new category that belongs to another section needs its id in one of the tests above.
    return JunkSections::system();
}

const std::vector<JunkCategory>& JunkCategories::all() {
    // Each row fills the struct's members in their declared order: id, title, symbol, explanation.
    // All four are strings, so two swapped values still compile. Long explanations are written as
    // neighbouring literals that the compiler joins, which is why a piece ends in a space where
    // the sentence goes on. An id changed here must also change in section() and in the category
    // names used by JunkExtras.
    static const std::vector<JunkCategory> table{
        {"userCaches", "User cache files", "archivebox",
         "Temporary files apps keep to work faster. Apps make them again when they need them."},
        {"systemCaches", "System cache files", "internaldrive",
         "Caches of programs that run for everyone on this Mac. Removing them needs an administrator password."},
        {"userLogs", "User log files", "doc.text",
         "Records apps write about what they did, and crash reports. Useful only when something goes wrong."},
        {"systemLogs", "System log files", "doc.text.magnifyingglass",
         "Old records of system programs. Removing them needs an administrator password."},
        {"xcodeJunk", "Xcode junk", "hammer",
         "Build files, device files and simulator caches that Xcode makes again when it needs them. Archives and "
         "your projects are never touched."},
        {"deviceBackups", "iPhone and iPad backups", "iphone",
         "Backups of your devices made on this Mac. Nothing is ticked: check each one before you remove it. Removed "
         "backups go to the Trash."},
        {"aiClutter", "AI tool clutter", "sparkles",
         "Caches and logs of AI apps such as Claude, Cursor, Windsurf and Ollama. The apps make them again when they "
         "need them."},
        {"aiModels", "Local AI models", "cpu",
         "Models you downloaded for Ollama, LM Studio, GPT4All or Hugging Face. Nothing is ticked: a removed model "
         "has to be downloaded again."},
        {"mailAttachments", "Mail attachments", "paperclip",
         "Copies of attachments you opened in Mail. The attachments stay in your messages."},
        {"brokenLoginItems", "Broken login items", "exclamationmark.arrow.circlepath",
         "Start-up entries whose program is gone, so macOS tries to start nothing. They go to the Trash."},
        {"brokenPreferences", "Broken settings files", "gearshape.2",
         "Settings files that macOS cannot read. The app makes a new one with its first settings. They go to the "
         "Trash."},
        {"deletedUsers", "Deleted users", "person.crop.circle.badge.xmark",
         "Home folders macOS kept when an account was deleted. Nothing is ticked. They go to the Trash, which needs "
         "an administrator password."},
        {"mailTrash", "Mail trash", "envelope",
         "Messages in the Trash mailbox of Mail. Mail deletes them for good. macOS asks you once to let Kiv Tidewell "
         "control Mail."},
        {"languageFiles", "Language files", "globe",
         "Translations of apps into languages you do not use. Each app is checked afterwards: if macOS would refuse "
         "to open it, its files are put back."},
        {"documentVersions", "Document versions", "clock.arrow.circlepath",
         "Older versions macOS saved of your documents. Nothing is ticked. The documents themselves stay as they "
         "are."},
        {"trash", "Trash", "trash",
         "Everything in the Trash on this Mac and on connected drives. Emptying the Trash cannot be undone."},
    };
    return table;
}

const JunkCategory* JunkCategories::category(std::string_view id) {
    // A walk over the rows is enough for a table this small. The first match wins, so a second row
    // with the same id could not be reached. The loop variable is a reference, which makes the
    // returned address that of the table's own row and not of a copy that dies with the loop.
    for (const JunkCategory& c : all())
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace kiv
