// The graph's headers come before any Qt header: some engine members carry Qt's keyword names.
#include "KivTidewell/AppEnvironment.h"

#include "SmartScanPage.h"

#include "AppEnvironmentObject.h"
#include "QtScheduler.h"
#include "SmartScanModelObject.h"

namespace kiv::app {

SmartScanPageHost::SmartScanPageHost(std::shared_ptr<AppEnvironment> environment)
    : environment_(std::move(environment)),
      smartScan_(std::make_unique<qml::SmartScanModelObject>(environment_->smartScanModel())) {}

SmartScanPageHost::~SmartScanPageHost() = default;

QVariantMap SmartScanPageHost::properties() const {
    return {{"smartScan", QVariant::fromValue(smartScan_.get())},
            {"host", QVariant::fromValue(const_cast<SmartScanPageHost*>(this))}};
}

void SmartScanPageHost::open(const QString& raw) {
    opened_.push_back("area:" + raw);
    auto area = area::fromRawValue(raw.toStdString());
    if (!area) return;
    // The Speed area opens on its maintenance tab.
    if (*area == Area::speed) environment_->setSpeedTab(PerformanceView::Tab::maintenance);
    environment_->setSelectedArea(*area);
}

void SmartScanPageHost::openFinding(const QString& finding) {
    opened_.push_back("finding:" + finding);
    if (finding == "threats") environment_->setSelectedArea(Area::protection);
    else if (finding == "leftovers" || finding == "updates") environment_->setSelectedArea(Area::applications);
}

std::unique_ptr<SmartScanPageHost> makeSmartScanPage(AppFacilities facilities) {
    if (!facilities.applicationState) facilities.applicationState = std::make_shared<QtApplicationState>();
    return std::make_unique<SmartScanPageHost>(AppEnvironment::make(std::move(facilities)));
}

std::unique_ptr<SmartScanPageHost> makeSmartScanPageForApp() {
    return makeSmartScanPage(AppFacilities::system(std::make_shared<QtScheduler>()));
}

}  // namespace kiv::app
