/*
 * Keeps a fixed table of ten tips and picks one by the calendar's day number modulo 10, so the
 * choice depends on the date and calendar alone.
 */
#include "HealthEngine/Tips.h"

namespace kiv::Tips {

const std::array<Tip, 10>& all() {
    // Built on the first call and kept until the program ends, so references handed out stay
    // valid. The ids must match the positions, and the 10 in the day calculation must match the
    // array's size.
    static const std::array<Tip, 10> tips = {{
        {0, "Restart now and then", "A restart clears memory, ends stuck background programs and finishes updates."},
        {1, "Keep 15–20% free",
         "macOS needs free space for memory swap, updates and snapshots. A full disk makes everything slower."},
        {2, "Empty the Downloads folder",
         "Installers and archives you opened once stay there for years. Files › Downloads lists the old ones."},
        {3, "Remove apps with their files",
         "Dragging an app to the Trash leaves its settings and caches behind. Apps › Uninstaller removes them "
         "together."},
        {4, "Check what opens at login",
         "Every item that starts with your Mac slows the start. Speed › Login Items shows them."},
        {5, "Let cloud files live in the cloud",
         "Cloud › Free up space removes the copies on this Mac and keeps the files online."},
        {6, "Install updates", "macOS and app updates fix security problems. Apps › Updates lists what is waiting."},
        {7, "Quit what you do not use", "Apps keep memory while they are open, even in the background."},
        {8, "Look before you delete",
         "The Storage Map shows which folders are biggest; “What is this?” explains a folder you do not know."},
        {9, "Download from the developer or the App Store", "Most malware comes as a fake installer or a pirated app."},
    }};
    return tips;
}

const Tip& ofTheDay(Date date, const platform::Calendar& calendar) {
    // Day 23 gives tip 3. Day -3 leaves the remainder -3 in C++, which becomes 7 after adding 10;
    // the last % 10 brings the 10 to 19 of non-negative days back into range.
    const auto day = calendar.dayOfEra(date);
    // Days before the era count on downwards; their remainder is made non-negative.
    const std::int64_t index = day ? ((*day % 10) + 10) % 10 : 0;
    return all()[static_cast<std::size_t>(index)];
}

}  // namespace kiv::Tips

// Mixes in all three compared fields, so equal tips hash alike.
std::size_t std::hash<kiv::Tips::Tip>::operator()(const kiv::Tips::Tip& t) const noexcept {
    const std::hash<std::string> h;
    return (std::hash<int>()(t.id) * 1000003u ^ h(t.title)) * 1000003u ^ h(t.text);
}
