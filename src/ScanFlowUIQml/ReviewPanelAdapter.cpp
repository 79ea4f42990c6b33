/*
 * Hands the panel's width and section flag to the plain layout core and copies the resulting
 * figures into a map that QML reads by key.
 */
#include "ReviewPanelAdapter.h"

#include "ScanFlowUI/ReviewPanel.h"

namespace kiv::qml {

QVariantMap ReviewPanelAdapter::metrics(double width, bool hasSections) const {
    const auto m = reviewLayout::metrics(width, hasSections);
    return {{"panelWidth", m.panelWidth},
            {"showsSections", m.showsSections},
            {"listsHeadings", m.listsHeadings},
            {"sectionsWidth", m.sectionsWidth},
            {"categoriesWidth", m.categoriesWidth}};
}

}  // namespace kiv::qml
