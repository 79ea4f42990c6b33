/*
 * Fills the service set from the running system, with a new metadata source per call.
 */
#include "ClutterEngine/ClutterServices.h"

namespace kiv {

ClutterServices ClutterServices::current() {
    return {std::make_shared<platform::LinuxFileMetadataSource>(), platform::makeCurrentDateFormatter(), systemClock()};
}

}  // namespace kiv
