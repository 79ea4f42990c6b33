// Loading small QML trees for tests, and catching the warnings they log.
#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <memory>

namespace kiv::test {

// Collects every warning Qt logs while it lives.
class WarningCatcher {
public:
    WarningCatcher();
    ~WarningCatcher();
    QStringList warnings() const;
};

struct LoadedTree {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QString errors;
    QObject* find(const char* objectName) const;
};

// The tree of a QML text that imports QtQuick and Kiv.DesignSystem.
LoadedTree loadQml(const QByteArray& qml);

}  // namespace kiv::test
