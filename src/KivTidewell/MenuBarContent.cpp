#include "KivTidewell/MenuBarContent.h"

#include "PermissionsKit/Permissions.h"

namespace kiv {

namespace MenuBarContent {

namespace {

using Graph = std::weak_ptr<AppEnvironment>;

// The panel may call from a task of its own: the graph is reached on the main scheduler only, and
// its answer is handed back as it came.
template <typename Call>
void onMain(const Graph& graph, Call call) {
    auto e = graph.lock();
    if (!e) return;
    e->facilities().main->post([graph, call = std::move(call)]() mutable {
        if (auto now = graph.lock()) call(*now);
    });
}

}  // namespace

MenuActions actions(const std::shared_ptr<AppEnvironment>& environment, AppEnvironment::WindowOpener openWindow,
                    std::function<void()> quit) {
    const Graph graph = environment;
    MenuActions a;
    a.openApp = [graph, openWindow](std::optional<Area> area) {
        auto e = graph.lock();
        if (!e) return;
        e->setOpenWindowAction(openWindow);
        e->open(area);
    };
    a.freeUpMemory = [graph](MenuActions::Done<std::string> done) {
        onMain(graph, [done = std::move(done)](AppEnvironment& e) { e.freeUpMemory(done); });
    };
    a.trashContents = [graph](MenuActions::Done<std::vector<ScanItem>> done) {
        onMain(graph, [done = std::move(done)](AppEnvironment& e) { e.trashContents(done); });
    };
    a.emptyTrash = [graph](std::vector<ScanItem> items, MenuActions::Done<std::string> done) {
        onMain(graph, [items = std::move(items), done = std::move(done)](AppEnvironment& e) { e.emptyTrash(items, done); });
    };
    a.openSettings = [graph, openWindow] {
        auto e = graph.lock();
        if (!e) return;
        // Ahead of other apps' windows, so the settings window opens in front.
        e->facilities().activation->activate();
        if (openWindow) openWindow("settings");
    };
    a.quit = std::move(quit);
    a.status = [graph](MenuActions::Done<MenuStatus> done) {
        onMain(graph, [done = std::move(done)](AppEnvironment& e) { e.menuStatus(done); });
    };
    a.eject = [graph](VolumeInfo volume, MenuActions::Done<std::optional<std::string>> done) {
        onMain(graph, [volume = std::move(volume), done = std::move(done)](AppEnvironment& e) { e.eject(volume, done); });
    };
    return a;
}

std::function<bool()> hasFullDiskAccess(const AppEnvironment& environment) {
    return [probe = FullDiskAccess::probePath(environment.locations())] { return FullDiskAccess::isGranted(probe); };
}

}  // namespace MenuBarContent

}  // namespace kiv
