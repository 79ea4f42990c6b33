/*
 * Lists the switches as rows that pair an id with a pointer to a member of the store. Reading and
 * writing look up the row and go through that pointer, so a further switch needs only a further
 * row.
 */
#include "SettingsFeature/SettingsView.h"

#include <algorithm>

namespace kiv {

const std::vector<SettingsView::Row>& SettingsView::rows() {
    static const std::vector<Row> list = {
        {"menuBarEnabled", "Show in the menu bar", &SettingsStore::menuBarEnabled},
        {"showDockIcon", "Show in the Dock", &SettingsStore::showDockIcon},
    };
    return list;
}

namespace {
const SettingsView::Row* find(std::string_view id) {
    const auto& list = SettingsView::rows();
    auto found = std::find_if(list.begin(), list.end(), [&](const SettingsView::Row& r) { return r.id == id; });
    // The pointer stays valid because the list is static and is not changed after it is built.
    return found == list.end() ? nullptr : &*found;
}
}  // namespace

bool SettingsView::value(std::string_view id) const {
    const Row* row = find(id);
    return row && (settings_.*(row->setting)).value();
}

void SettingsView::set(std::string_view id, bool on) {
    if (const Row* row = find(id)) (settings_.*(row->setting)).set(on);
}

}  // namespace kiv
