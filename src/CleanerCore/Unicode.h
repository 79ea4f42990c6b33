// Canonical equivalence for comparing texts: a precomposed and a decomposed accented letter are the
// same name to the user. Used only to compare; a path that goes back to the disk keeps its bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv::Unicode {

// NFC form of valid UTF-8; any other byte string comes back unchanged.
std::string nfc(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);
bool isValidUTF8(std::string_view text);
// Lower-cased code point by code point (simple case mapping), for comparing names; bytes that are
// not UTF-8 are kept, ASCII letters among them lowered.
std::string lowercased(std::string_view text);
// Only ASCII letters lowered, every other byte where it was: offsets stay those of `text`.
std::string asciiLowercased(std::string_view text);
// `text` begins with `prefix`, ASCII letters compared without case: how a disk that ignores case,
// as macOS disks do by default, matches a name such as "com.apple.".
bool beginsWithIgnoringASCIICase(std::string_view text, std::string_view prefix);
// Invalid sequences become U+FFFD; for showing a name, never for a path.
std::string displayText(std::string_view bytes);
// Without the white space and line breaks of every kind (the White_Space property) at both ends;
// bytes that are not UTF-8 stop the trim.
std::string_view trimmedWhitespace(std::string_view text);
// The words between runs of that white space, empty ones left out; a byte that is not UTF-8 is
// part of a word.
std::vector<std::string_view> wordsBetweenWhitespace(std::string_view text);

}  // namespace kiv::Unicode
