// Showing a file in the file manager: the desktop viewer against a private session bus with a
// stand-in FileManager1 that records what it was asked to show, and the folder opened instead
// when no file manager answers.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "PlatformKit/FileViewer.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"

namespace kiv::platform {
namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString managerInterface = QStringLiteral("org.freedesktop.FileManager1");

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "PlatformKitTests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is used if there is one.
    // argc and argv are static because Qt keeps references to them for as long as the object
    // lives, here until the process ends.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Answers ShowItems as a file manager does, or with an error, and keeps its arguments.
class FakeFileManager : public QDBusVirtualObject {
public:
    bool failing = false;
    std::vector<std::vector<std::string>> shown;
    std::vector<QString> startupIDs;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False tells Qt that the message was not handled, and Qt then answers the caller with an
        // error itself.
        if (message.interface() != managerInterface || message.member() != QLatin1String("ShowItems")) return false;
        const auto args = message.arguments();
        std::vector<std::string> items;
        for (const QString& item : args.value(0).toStringList()) items.push_back(item.toStdString());
        // Kept before the answer is chosen, so a request that is about to be refused is recorded
        // as well.
        shown.push_back(items);
        startupIDs.push_back(args.value(1).toString());
        connection.send(failing ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no"))
                                : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// A bus of its own with the stand-in on it, the service name taken only when asked.
struct Desktop {
    // Members are built in this order and destroyed in reverse: the bus needs the folder's path at
    // its start, and the folder has to be there until the bus is gone.
    test::TempDir dir;
    test::PrivateBus bus{dir.path()};
    FakeFileManager manager;
    QString connection = QStringLiteral("fake-file-manager");
    bool ready = false;

    explicit Desktop(bool withService) {
        // Leaves ready false when no bus could be started; the tests assert on it before they go
        // on.
        if (bus.address().empty()) return;
        application();
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connection);
        // The object is registered before the service name is taken, so nobody can find the name
        // with nothing behind it. The && ends the sequence at the first step that fails.
        ready = c.isConnected() && c.registerVirtualObject(managerPath, &manager) &&
                (!withService || c.registerService(managerInterface));
    }
    // Runs before the members are destroyed, so the connection is dropped while the manager and
    // the bus still exist. It also frees the connection name for the next Desktop, which uses the
    // same one.
    ~Desktop() { QDBusConnection::disconnectFromBus(connection); }
};

// Reveals on a worker, as the app does, while this thread answers for the stand-in.
void revealServed(FileViewer& viewer, const std::string& path) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        viewer.reveal(path);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    // Handles what arrived between the last pass of the loop and the end of the worker.
    QCoreApplication::processEvents();
}

// Names with a space, "#", "?", "%", a comma, a letter outside ASCII and a byte that is no UTF-8.
const std::string oddPath = "/srv/Photo Library/#1 ?100%, caf\xC3\xA9 \xFF.jpg";
// Slashes stay as they are and the odd bytes become "%" with two hex digits, byte by byte: the
// letter after "caf" is two bytes in UTF-8 and gives %C3%A9, while the lone byte gives %FF.
const std::string oddURL = "file:///srv/Photo%20Library/%231%20%3F100%25%2C%20caf%C3%A9%20%FF.jpg";

TEST(FileViewer, TheFileManagerIsAskedToShowTheFileByItsURL) {
    Desktop desktop(true);
    ASSERT_TRUE(desktop.ready) << "no private bus with a stand-in file manager";
    auto opener = std::make_shared<FakeURLOpener>();
    auto viewer = makeDesktopFileViewer(opener, desktop.bus.address());

    revealServed(*viewer, oddPath);
    ASSERT_EQ(desktop.manager.shown.size(), 1u);
    EXPECT_EQ(desktop.manager.shown[0], std::vector<std::string>{oddURL}) << "one item, every odd byte encoded";
    EXPECT_EQ(desktop.manager.startupIDs[0], QString());
    EXPECT_TRUE(opener->opened.empty()) << "the file manager took it";
}

TEST(FileViewer, WithoutAFileManagerTheFolderIsOpened) {
    struct Row {
        const char* what;
        bool service;
        bool failing;
        bool bus;
    } rows[] = {
        {"no such service on the bus", false, false, true},
        {"the file manager refuses", true, true, true},
        {"no session bus", false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Desktop desktop(r.service);
        // Holds in the last row too: a bus is started there as well, but the viewer is not told
        // its address.
        ASSERT_TRUE(desktop.ready);
        desktop.manager.failing = r.failing;
        auto opener = std::make_shared<FakeURLOpener>();
        int calls = 0;
        Shell::Runner counted = [&](const std::string& tool, const std::vector<std::string>& arguments) {
            ++calls;
            // Counts the call and still runs the tool, so the request really reaches the private
            // bus.
            return Shell::run(tool, arguments, 30, true);
        };
        auto viewer = makeDesktopFileViewer(opener, r.bus ? std::optional(desktop.bus.address()) : std::nullopt, counted);

        revealServed(*viewer, oddPath);
        EXPECT_EQ(opener->opened, (std::vector<std::string>{"file:///srv/Photo%20Library"}));
        EXPECT_EQ(calls, r.bus ? 1 : 0) << "the bus is asked only when there is one";
        // Only the refusing row has a service that can receive the request; without one, the call
        // ends at the bus.
        EXPECT_EQ(desktop.manager.shown.size(), r.failing ? 1u : 0u);
    }
}

TEST(FileViewer, URLsAreOfAbsolutePathsAndFoldersOfTheirParents) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(fileManagerURL("Notes.txt"), "file://" + cwd + "/Notes.txt") << "against the working folder";
    EXPECT_EQ(fileManagerURL("/"), "file:///");

    auto opener = std::make_shared<FakeURLOpener>();
    // Without a bus the viewer goes straight to the opener, so reveal can be called on this thread
    // with no events to serve.
    auto viewer = makeDesktopFileViewer(opener, std::nullopt);
    for (const char* path : {"/Users/ann/Downloads/", "/Users", "/"}) viewer->reveal(path);
    // A trailing slash does not count as a level of its own: "/Users/ann/Downloads/" opens
    // "/Users/ann". The root has no parent and opens itself.
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"file:///Users/ann", "file:///", "file:///"}));
}

}  // namespace
}  // namespace kiv::platform
