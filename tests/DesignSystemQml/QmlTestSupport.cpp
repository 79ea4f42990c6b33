/*
 * Loads QML text into live objects, collects the warnings Qt logs, and holds the main function of
 * the test program. The catchers share one list and one installed message handler: the first to be
 * created installs it and the last to go restores the previous one.
 */
#include "QmlTestSupport.h"

#include <QGuiApplication>
#include <QMutex>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport/TestSupport.h"

#include "DesignSystemQml/DesignSystemQml.h"

// A statically linked QML plugin has to be imported by name, or the engine cannot load its module.
Q_IMPORT_QML_PLUGIN(Kiv_DesignSystemPlugin)

namespace kiv::test {

namespace {
QMutex mutex;
QStringList caught;
int catchers = 0;
QtMessageHandler previous = nullptr;

// Debug and info messages are not collected. Everything is still passed on, so it also appears
// where it did before.
void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&mutex);
        caught.append(message);
    }
    if (previous) previous(type, context, message);
}
}  // namespace

WarningCatcher::WarningCatcher() {
    QMutexLocker lock(&mutex);
    caught.clear();
    if (catchers++ == 0) previous = qInstallMessageHandler(handler);
}

WarningCatcher::~WarningCatcher() {
    QMutexLocker lock(&mutex);
    if (--catchers == 0) qInstallMessageHandler(previous);
}

QStringList WarningCatcher::warnings() const {
    QMutexLocker lock(&mutex);
    return caught;
}

QObject* LoadedTree::find(const char* objectName) const {
    if (root && root->objectName() == QLatin1String(objectName)) return root.get();
    return root ? root->findChild<QObject*>(QLatin1String(objectName)) : nullptr;
}

LoadedTree loadQml(const QByteArray& qml) {
    LoadedTree tree;
    tree.engine = std::make_unique<QQmlEngine>();
    qml::prepareEngine(*tree.engine);
    // The component may go when the function returns; the created objects need only the engine,
    // which travels with them in the tree.
    QQmlComponent component(tree.engine.get());
    component.setData("import QtQuick\nimport Kiv.DesignSystem\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
    tree.root.reset(component.create());
    if (!tree.root) tree.errors = component.errorString();
    return tree;
}

}  // namespace kiv::test

int main(int argc, char** argv) {
    // Set before the application object exists, because its constructor picks the platform. A
    // value given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns without a runtime folder, as root always; give it a private one.
    kiv::test::TempDir runtime("kiv-runtime");
    ::chmod(runtime.path().c_str(), 0700);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
