// The graph's headers come before any Qt header: some engine members carry Qt's keyword names.
#include "KivTidewell/AppEnvironment.h"

#include "SmartScanPage.h"

#include "AppEnvironmentObject.h"
#include "QtScheduler.h"
#include "SmartScanModelObject.h"

namespace kiv::app {

// The model is built from environment_, not from the parameter, which is already moved from.
// environment_ is declared first, so it is set before smartScan_ and destroyed after it.
SmartScanPageHost::SmartScanPageHost(std::shared_ptr<AppEnvironment> environment)
    : environment_(std::move(environment)),
      smartScan_(std::make_unique<qml::SmartScanModelObject>(environment_->smartScanModel())) {}

// Defined here because the header only forward-declares SmartScanModelObject, and unique_ptr needs
// the full type to delete it.
SmartScanPageHost::~SmartScanPageHost() = default;

// Both pointers are borrowed: the host keeps ownership and must outlive whatever uses the map.
QVariantMap SmartScanPageHost::properties() const {
    return {{"smartScan", QVariant::fromValue(smartScan_.get())},
            {"host", QVariant::fromValue(const_cast<SmartScanPageHost*>(this))}};
}

void SmartScanPageHost::open(int area) {
    // The number comes from outside as a plain int, so it is checked before the cast to Area; one
    // out of range is not even recorded.
    if (area < 0 || area >= static_cast<int>(area::allCases.size())) return;
    const auto a = static_cast<Area>(area);
    opened_.push_back(QString::fromUtf8(("area:" + std::string(area::rawValue(a))).c_str()));
    environment_->openFromSmartScan(a);
}

void SmartScanPageHost::openFinding(const QString& finding) {
    // Recorded before the lookup, so unknown text shows in opened() although nothing opens.
    opened_.push_back("finding:" + finding);
    if (auto f = smartScanFinding::fromRawValue(finding.toStdString())) environment_->openFinding(*f);
}

std::unique_ptr<SmartScanPageHost> makeSmartScanPage(AppFacilities facilities) {
    if (!facilities.applicationState) facilities.applicationState = std::make_shared<QtApplicationState>();
    return std::make_unique<SmartScanPageHost>(AppEnvironment::make(std::move(facilities)));
}

std::unique_ptr<SmartScanPageHost> makeSmartScanPageForApp() {
    return makeSmartScanPage(AppFacilities::system(std::make_shared<QtScheduler>()));
}

}  // namespace kiv::app
