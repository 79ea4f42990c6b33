#include "DesignSystemQml/FinderActions.h"

#include <QQmlEngine>

#include <system_error>

#include "CleanerCore/BlockingIO.h"
#include "DesignSystemQml/FileIcons.h"

namespace kiv::qml {

namespace {
// The engine's viewer rides on the engine itself, so two engines never share one by accident.
class ViewerHolder : public QObject {
public:
    using QObject::QObject;
    std::shared_ptr<platform::FileViewer> viewer;
};

ViewerHolder* holderOf(QObject* engine) {
    return engine ? engine->findChild<ViewerHolder*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

FinderActions* FinderActions::create(QQmlEngine* engine, QJSEngine*) {
    auto* holder = holderOf(engine);
    return new FinderActions(holder && holder->viewer ? holder->viewer : platform::makeDesktopFileViewer());
}

void FinderActions::setFileViewer(QQmlEngine& engine, std::shared_ptr<platform::FileViewer> viewer) {
    auto* holder = holderOf(&engine);
    if (!holder) holder = new ViewerHolder(&engine);
    holder->viewer = std::move(viewer);
}

void FinderActions::reveal(const QVariant& path) const {
    auto viewer = viewer_;
    std::string bytes = pathBytes(path);
    try {
        BlockingIO::submit([viewer, bytes] { viewer->reveal(bytes); });
    } catch (const std::system_error&) {
        // No worker to be had: the main thread waits instead.
        viewer->reveal(bytes);
    }
}

}  // namespace kiv::qml
