// The Cleanup and Files screens' objects over one object graph, each made the first time it is
// asked for, so an area never shown builds no flow. The Files screen's tab and started flag are
// the graph's, so leaving the area and coming back finds them as they were. Main thread only.
#pragma once

#include <memory>

#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class AppEnvironment;
namespace qml {
class ScanFlowModelObject;
class ClutterScreen;
}  // namespace qml
}  // namespace kiv

namespace kiv::app {

class AreaScreens {
public:
    explicit AreaScreens(std::shared_ptr<AppEnvironment> environment);
    ~AreaScreens();
    AreaScreens(const AreaScreens&) = delete;
    AreaScreens& operator=(const AreaScreens&) = delete;

    qml::ScanFlowModelObject* cleanup();
    qml::ClutterScreen* clutter();

private:
    std::weak_ptr<AppEnvironment> environment_;
    std::unique_ptr<qml::ScanFlowModelObject> cleanup_;
    std::unique_ptr<qml::ClutterScreen> clutter_;
    Subscription changes_;
};

}  // namespace kiv::app
