/*
 * Answers questions about a folder entry from the fields already read, without going back to the
 * disk: flag bits decide what kind of entry it is, and honestSize() builds on those answers to
 * choose a size.
 */
#include "FileSystemKit/RawEntry.h"

#include "CleanerCore/Unicode.h"
#include "PlatformKit/FileFlags.h"

namespace kiv {

namespace fileflags = platform::fileflags;

std::optional<EntryType> entrytype::fromRawValue(std::uint8_t raw) {
    if (raw > 3) return std::nullopt;
    return static_cast<EntryType>(raw);
}

bool RawEntry::isHidden() const { return (flags & fileflags::hidden) != 0 || (!name.empty() && name[0] == '.'); }
bool RawEntry::isDataless() const { return (flags & fileflags::dataless) != 0; }
bool RawEntry::isRestricted() const { return (flags & fileflags::restricted) != 0; }
bool RawEntry::isFirmlink() const { return (flags & fileflags::firmlink) != 0; }

bool RawEntry::mayShareBlocks() const {
    // Unknown extended flags count as "may share", so a known private size is preferred.
    return !extendedFlags || (*extendedFlags & fileflags::extMayShareBlocks) != 0;
}

std::int64_t RawEntry::honestSize() const {
    // Tested first, so that a size recorded for a cloud-only file is never counted.
    if (isDataless()) return 0;
    if (privateSize && mayShareBlocks()) return *privateSize;
    return allocatedSize;
}

std::string RawEntry::displayName() const { return Unicode::displayText(name); }

}  // namespace kiv
