// `ditto -x -k` done in this process for the malware checks of downloads: a zip archive unpacked
// into a folder of ours, with a bound on what it may write. A download is outside input and the
// checks run unattended, so nothing it holds may fill the disk or lead a write out of the folder.
//
// Every entry is made below the destination relative to its open folder: each folder on the way
// opened with O_NOFOLLOW, each file created with O_EXCL, so a link (from the archive itself or put
// there meanwhile) is never written through. Absolute names and names with ".." are passed over,
// as are hard links, devices and FIFOs; symbolic links are made as they stand and never followed.
// Files get mode 0600 and folders 0700: the unpacked copy is only read by this process.
#pragma once

#include <cstdint>
#include <string>

#include "CleanerCore/Shell.h"

namespace kiv::platform {

// What one container check may write: data bytes (a file's length, holes included) and entries
// (files, folders and links, the folders a name implies included).
struct UnpackBound {
    std::int64_t bytes = 2'000'000'000;
    std::int64_t entries = 10'000;
    bool operator==(const UnpackBound&) const = default;
};

// Status 0 when the archive was read to its end; 1 with the reason when it cannot be opened, is no
// regular file, is damaged, a write fails, or the next write would pass the bound. What was
// written before a failure stays for the caller to remove. A missing destination is made with
// mode 0700, as ditto makes it.
Shell::Output unpackZip(const std::string& archive, const std::string& destination, const UnpackBound& bound);

}  // namespace kiv::platform
