/*
 * Maps each tab to its text name and back through one shared table, so a tab added to the enum
 * needs a row here too.
 */
#include "CloudFeature/CloudModel.h"

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {
constexpr std::pair<CloudModel::Tab, const char*> tabs[] = {
    {CloudModel::Tab::overview, "overview"}, {CloudModel::Tab::unsync, "unsync"}, {CloudModel::Tab::large, "large"}};
}

std::string_view CloudModel::rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<CloudModel::Tab> CloudModel::tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

}  // namespace kiv
