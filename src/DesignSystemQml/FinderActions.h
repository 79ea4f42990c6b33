// `FinderActions.reveal(path)`: the path shown in the desktop's file manager with it selected.
// The file viewer is the engine's, handed in by the shell before the first use (the desktop's
// when none was); it runs on the blocking-work pool, since starting a file manager can take a
// while, and reports nothing.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "PlatformKit/FileViewer.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class FinderActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit FinderActions(std::shared_ptr<platform::FileViewer> viewer, QObject* parent = nullptr)
        : QObject(parent), viewer_(std::move(viewer)) {}
    static FinderActions* create(QQmlEngine* engine, QJSEngine*);
    // For every FinderActions the engine makes from now on.
    static void setFileViewer(QQmlEngine& engine, std::shared_ptr<platform::FileViewer> viewer);

    // path: text or bytes.
    Q_INVOKABLE void reveal(const QVariant& path) const;

private:
    std::shared_ptr<platform::FileViewer> viewer_;
};

}  // namespace kiv::qml
