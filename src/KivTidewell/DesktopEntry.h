// How the desktop finds the app: its desktop entry, which takes `kivcleaner` links (%U) and offers
// the App Shortcuts as desktop actions, and the scheme's default in mimeapps.list.
#pragma once

#include <string>

namespace kiv::DesktopEntry {

inline constexpr const char* fileName = "com.kiv.tidewell.mac.desktop";
inline constexpr const char* schemeType = "x-scheme-handler/kivcleaner";

// The entry's text for the program at this path.
std::string text(const std::string& program);
// $XDG_DATA_HOME/applications, else ~/.local/share/applications.
std::string applicationsFolder(const std::string& home);
// $XDG_CONFIG_HOME/mimeapps.list, else ~/.config/mimeapps.list.
std::string mimeAppsFile(const std::string& home);

// Writes the entry when it is missing or names another program. Never throws: a desktop that
// cannot find the app is no reason to stop it; false when the file could not be written.
bool keep(const std::string& applicationsFolder, const std::string& program);
// Names the entry as the scheme's default unless the file names one already, keeping every
// other line as it was. False when the file could not be read or written.
bool claimScheme(const std::string& mimeAppsFile);

}  // namespace kiv::DesktopEntry
