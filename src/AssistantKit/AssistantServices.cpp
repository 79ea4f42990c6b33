/*
 * Wires the assistant to the running system: the app lookup depends on the given locations, while
 * the system sources, the os-release path and the clock keep the defaults their members are
 * declared with.
 */
#include "AssistantKit/AssistantServices.h"

#include "AppCatalogKit/AppCatalog.h"

namespace kiv {

AssistantServices AssistantServices::current(const Locations& locations) {
    AssistantServices s;
    s.apps = makeAppLookup(locations);
    s.displayNames = std::make_shared<platform::LinuxDisplayNames>();
    s.languageModel = platform::makeSystemLanguageModel();
    s.systemVersion = platform::runningSystemVersion();
    s.dates = platform::makeCurrentDateFormatter();
    s.relativeDates = platform::makeCurrentRelativeDateFormatter();
    s.volumes = std::make_shared<platform::LinuxVolumeSource>();
    return s;
}

}  // namespace kiv
