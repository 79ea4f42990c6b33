// Tells a person who is not technical what a file or folder is, what made it and whether removing
// it is safe, followed by a sentence on its size and age. It knows 33 places and three kinds of
// names by heart, asks the on-device model about the rest, and without an answer says that it does
// not know the place. It only reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AssistantKit/AssistantServices.h"
#include "CleanerCore/Date.h"

namespace kiv::FolderExplainer {

struct Facts {
    std::string path;
    bool isFolder = false;  // a link to a folder is not one
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::optional<Date> newest;
    std::vector<std::string> topItems;  // a folder's first visible names, as bytes in code-point order

    // Blocks while it measures; never fails: an unreadable path gives zeros and no date.
    static Facts read(const std::string& path);
    bool operator==(const Facts&) const = default;
};

inline constexpr std::size_t topItemCount = 12;

struct Place {
    std::string_view pattern;  // a leading "~" stands for the home folder
    std::string_view text;
};
extern const std::array<Place, 33> places;

inline constexpr const char* modelInstructions =
    "You explain files and folders on a Mac to someone who is not technical. Answer in at most three short "
    "sentences: what made it, what it is for, and whether removing it is safe. If you are not sure, say so. "
    "Never invent an app name.";

// Blocks while the model answers; never fails.
std::string explain(const Facts& facts, const std::string& home, const AssistantServices& services);
// The built-in text for the path (naming the owning app where one is found), or none.
std::optional<std::string> known(const std::string& path, const std::string& home, const AssistantServices& services);
std::string sizeSentence(const Facts& facts, const AssistantServices& services);
std::string modelPrompt(const Facts& facts);
// The model's trimmed answer; none when it is unavailable, fails (logged once) or says nothing.
std::optional<std::string> modelExplanation(const Facts& facts, const AssistantServices& services);
std::string unknownPlace(const Facts& facts, const AssistantServices& services);
// The first application registered under the identifier.
std::optional<std::string> owningApp(const std::string& bundleID, const AssistantServices& services);

}  // namespace kiv::FolderExplainer
