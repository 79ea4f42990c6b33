// What the file stages need of the platform beyond the file system: the metadata index (last use,
// cloud-only marks), the user's way of writing dates, and the time. The engine gets one set at
// construction; tests hand in fakes and a fixed clock.
#pragma once

#include <memory>

#include "CleanerCore/Date.h"
#include "PlatformKit/DateFormatter.h"
#include "PlatformKit/FileMetadata.h"

namespace kiv {

struct ClutterServices {
    std::shared_ptr<const platform::FileMetadataSource> metadata;
    std::shared_ptr<const platform::DateFormatter> dates;
    Clock clock;

    // The Linux metadata source, the process's locale and time zone, and the system clock.
    static ClutterServices current();
};

}  // namespace kiv
