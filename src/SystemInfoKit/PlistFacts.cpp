#include "SystemInfoKit/Uptime.h"
namespace kiv {
DiskHealth::Status DiskHealth::parse(const std::string&) { return Status::unknown; }
std::vector<MacUpdate> MacUpdates::recommended(const std::string&) { return {}; }
}  // namespace kiv
