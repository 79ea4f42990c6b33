/*
 * Stores assigned text inside the name or in a heap block, finishing the copy before the old
 * storage is freed.
 */
#include "FileSystemKit/EntryName.h"

#include <ostream>

namespace kiv {

EntryName& EntryName::assign(const char* text, std::size_t length) {
    if (length <= inlineCapacity) {
        // The text may lie in our own storage.
        char copy[inlineCapacity];
        if (length > 0) std::memcpy(copy, text, length);
        release();
        setInline(copy, length);
        return *this;
    }
    // Capacity follows from the current length: 40 bytes imply a block of 64, so up to 63 fit.
    // After a shorter name it may understate the block, never overstate it.
    if (bytes_[tagAt] == ownedTag && ownedCapacity(farLength()) >= length + 1) {
        char* p = const_cast<char*>(farPointer());
        std::memmove(p, text, length);
        p[length] = 0;
        setFar(p, length, ownedTag);
        return *this;
    }
    char* p = new char[ownedCapacity(length)];
    std::memcpy(p, text, length);
    p[length] = 0;
    release();
    setFar(p, length, ownedTag);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const EntryName& name) { return out << name.view(); }

}  // namespace kiv
