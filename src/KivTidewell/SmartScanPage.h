// The Smart Scan page: the area's screen over the object graph's own Smart Scan model, so a scan
// runs every engine over the user's home and a clean goes through the graph's cleaner and its
// removal gate. Alone on the page, leaving the area only selects the area in the graph; the page
// keeps what was asked for, so tests can read it.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "PageHosts.h"

namespace kiv {
class AppEnvironment;
struct AppFacilities;
namespace qml {
class SmartScanModelObject;
}
}  // namespace kiv

namespace kiv::app {

class SmartScanPageHost : public PageHost {
    Q_OBJECT
public:
    explicit SmartScanPageHost(std::shared_ptr<AppEnvironment> environment);
    ~SmartScanPageHost() override;

    // smartScan: the SmartScanModelObject; host: this object.
    QVariantMap properties() const override;
    qml::SmartScanModelObject* smartScan() const { return smartScan_.get(); }
    const std::shared_ptr<AppEnvironment>& environment() const { return environment_; }

    // The view's two ways out: an area's case, a finding's raw value.
    Q_INVOKABLE void open(int area);
    Q_INVOKABLE void openFinding(const QString& finding);
    // What was opened, in order: "area:speed", "finding:threats".
    const QStringList& opened() const { return opened_; }

private:
    std::shared_ptr<AppEnvironment> environment_;
    std::unique_ptr<qml::SmartScanModelObject> smartScan_;
    QStringList opened_;
};

// The page over the graph built from `facilities`.
std::unique_ptr<SmartScanPageHost> makeSmartScanPage(AppFacilities facilities);
// The page over this platform's facilities for the running user.
std::unique_ptr<SmartScanPageHost> makeSmartScanPageForApp();

}  // namespace kiv::app
