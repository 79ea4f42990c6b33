// The Cleanup and Files pages: each area's screen over the app's own object graph, so a scan runs
// the real engines over the user's home and a clean goes through the shared item cleaner and its
// removal gate into the Trash, with history in the app's database. Tests hand in facilities over
// a fixture home.
#pragma once

#include <memory>

#include "CleanerCore/ScanItem.h"
#include "PageHosts.h"

namespace kiv {
class AppEnvironment;
class Scheduler;
struct AppFacilities;
namespace qml {
class ScanFlowModelObject;
class ClutterScreen;
class PhotoDeletionQuestion;
}  // namespace qml
}  // namespace kiv

namespace kiv::app {

class AreaScreens;

class AreaPageHost : public PageHost {
    Q_OBJECT
public:
    // `area` is cleanup or files. The photo question is this page's: it is put into `facilities`
    // before the graph is built. Throws when not even an in-memory database can be made.
    AreaPageHost(AppFacilities facilities, Area area);
    ~AreaPageHost() override;

    // cleanup: flow; files: screen and photoQuestion.
    QVariantMap properties() const override;
    const std::shared_ptr<AppEnvironment>& environment() const { return environment_; }
    qml::ScanFlowModelObject* cleanupFlow() const;
    qml::ClutterScreen* clutterScreen() const;
    qml::PhotoDeletionQuestion* photoQuestion() const { return question_.get(); }

private:
    // The question goes last: its going answers a waiting worker no.
    std::unique_ptr<qml::PhotoDeletionQuestion> question_;
    std::shared_ptr<AppEnvironment> environment_;
    Area area_;
    std::unique_ptr<AreaScreens> screens_;
};

// The area's page over this platform's facilities for the running user.
std::unique_ptr<AreaPageHost> makeAreaPage(Area area, std::shared_ptr<Scheduler> main);

}  // namespace kiv::app
