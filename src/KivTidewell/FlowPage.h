// The flow page: one ScanFlowView over a flow model. The app's own page runs the Cleanup flow for
// real: the junk engine scans the user's home with the bundled rule pack, and a clean goes through
// the shared item cleaner and its removal gate; history and the ignore list are the app's database.
// Tests hand the window a host over a model of their own.
#pragma once

#include <memory>

#include "CleanerCore/Locations.h"
#include "PageHosts.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {
class Scheduler;
}

namespace kiv::app {

class FlowPageHost : public PageHost {
    Q_OBJECT
public:
    // `keep` holds what the model's operations and services lean on, as long as the page lives.
    FlowPageHost(std::shared_ptr<ScanFlowModel> model, ScanFlowScreen screen, std::shared_ptr<void> keep = nullptr);
    ~FlowPageHost() override;

    // flow: the ScanFlowModelObject.
    QVariantMap properties() const override;
    qml::ScanFlowModelObject* flow() const { return flow_.get(); }

private:
    std::shared_ptr<void> keep_;
    std::unique_ptr<qml::ScanFlowModelObject> flow_;
};

// The Cleanup flow of the user at `locations`, its jobs posted to `main`.
std::unique_ptr<FlowPageHost> makeCleanupFlowPage(const Locations& locations, std::shared_ptr<Scheduler> main);

}  // namespace kiv::app
