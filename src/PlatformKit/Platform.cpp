/*
 * Holds the one shared set of package extensions, built on the first call and returned by
 * reference from then on.
 */
#include "PlatformKit/Platform.h"

namespace kiv::platform {

const std::set<std::string, std::less<>>& packageExtensions() {
    // The entries are lower case without a dot, so a caller must lower the extension first.
    // std::less<> lets a string_view be looked up without building a string.
    static const std::set<std::string, std::less<>> set = {
        "app",       "bundle",       "framework",  "plugin",        "kext",        "appex",       "xpc",
        "pkg",       "mpkg",         "xcarchive",  "xcodeproj",     "xcworkspace", "playground",  "photoslibrary",
        "photolibrary", "aplibrary", "musiclibrary", "tvlibrary",   "imovielibrary", "fcpbundle", "logicx",
        "band",      "pvm",          "vmwarevm",   "utm",           "sparsebundle", "dsym",       "rtfd",
        "pages",     "numbers",      "key",        "scptd",         "lproj",       "nib",         "storyboardc",
        "mlmodelc",  "docarchive",   "backupbundle", "lrdata",      "lrlibrary"};
    return set;
}

}  // namespace kiv::platform
