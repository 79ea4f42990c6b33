/*
 * Implements the shell's facilities with Qt windows and D-Bus calls, and puts them into the object
 * graph through addShellFacilities(). Screen cleaning is driven by events: an event filter on the
 * black windows feeds two timers, and either one running out closes the windows. Ejecting goes
 * step by step through the disk service, and a failure up to the unmount is thrown as a
 * runtime_error with a readable text.
 */
#include "KivTidewell/AppFacilities.h"

#include "ShellFacilities.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRasterWindow>
#include <QScreen>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>

#include <fstream>
#include <sstream>

namespace kiv::app {

void QtAppActivation::activate() {
    // A window that asks to be active is brought forward by the window manager; nothing else on
    // this platform puts one app ahead of the others.
}

// Takes the first visible window whose object name starts with the prefix; false means there was
// none. An empty prefix matches any visible window.
bool QtAppActivation::bringUpWindow(std::string_view prefix) {
    const QString start = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size()));
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->objectName().startsWith(start)) continue;
        // A minimized window still counts as visible, and raising alone would not restore it.
        if (window->windowStates() & Qt::WindowMinimized) window->showNormal();
        window->raise();
        window->requestActivate();
        return true;
    }
    return false;
}

// Returns the index into alert.buttons and blocks until the box closes. For "Uninstall" and
// "Cancel" with destructive 0, the roles are destructive and reject, so Escape gives 1.
int QtModalAlerts::run(const platform::Alert& alert) {
    QMessageBox box;
    box.setText(QString::fromStdString(alert.message));
    if (!alert.text.empty()) box.setInformativeText(QString::fromStdString(alert.text));
    std::vector<QAbstractButton*> buttons;
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // Tested before the position, so a destructive button in last place keeps its destructive
        // role.
        const bool destructive = alert.destructive && *alert.destructive == static_cast<int>(i);
        // The last button of several is the way out, as Escape is.
        const auto role = destructive ? QMessageBox::DestructiveRole
                          : (i + 1 == alert.buttons.size() && i > 0) ? QMessageBox::RejectRole
                                                                      : QMessageBox::AcceptRole;
        // The box owns the buttons and may lay them out by role, so this vector keeps the alert's
        // own order for finding the index.
        buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[i]), role));
    }
    if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    // When no listed button was clicked, the last one counts as the answer; an alert without
    // buttons gives 0.
    return buttons.empty() ? 0 : static_cast<int>(buttons.size()) - 1;
}

namespace {
class BlackWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    }
};
}  // namespace

// Both timers fire once, and starting a running one begins its time again. That restart is what
// eventFilter() uses to put off the idle end.
QtScreenCleaner::QtScreenCleaner() {
    escapeHeld_.setSingleShot(true);
    escapeHeld_.setInterval(escapeHoldMilliseconds);
    idle_.setSingleShot(true);
    idle_.setInterval(idleMilliseconds);
    QObject::connect(&escapeHeld_, &QTimer::timeout, this, [this] { stop(); });
    QObject::connect(&idle_, &QTimer::timeout, this, [this] { stop(); });
}

QtScreenCleaner::~QtScreenCleaner() { stop(); }

// A second call while windows are up does nothing, so no screen gets two of them.
void QtScreenCleaner::start() {
    if (isRunning()) return;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto window = std::make_unique<BlackWindow>();
        window->setObjectName(QStringLiteral("screenCleaning"));
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setCursor(Qt::BlankCursor);
        // The windows handle no input themselves; keys and pointer events reach the timers only
        // through this filter.
        window->installEventFilter(this);
        window->showFullScreen();
        windows_.push_back(std::move(window));
    }
    // Key events go to the active window, so one of them has to be active for Escape to be seen.
    if (!windows_.empty()) windows_.front()->requestActivate();
    idle_.start();
}

// Clearing the windows closes them and makes isRunning() false. Calling it when nothing runs does
// no harm, which the destructor relies on.
void QtScreenCleaner::stop() {
    escapeHeld_.stop();
    idle_.stop();
    windows_.clear();
}

bool QtScreenCleaner::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        idle_.start();
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is ignored because each repeat would restart the timer: with one every 30
        // ms, the 2000 ms would never run out.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) escapeHeld_.start();
        return true;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can also send repeated releases; only the real one ends the hold.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) escapeHeld_.stop();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Pointer use puts off the idle end but leaves an Escape hold running.
        idle_.start();
        return true;
    default: return QObject::eventFilter(watched, event);
    }
}

namespace {

constexpr const char* udisks = "org.freedesktop.UDisks2";

// The device the mount table names for the mount point, such as /dev/sdb1.
std::string mountSource(const std::string& mountPoint) {
    // In "36 35 8:17 / /media/disk rw shared:1 - ext4 /dev/sdb1 rw" the fifth field is the mount
    // point, and the source is the second field after the dash. The number of optional fields
    // before " - " varies, so the separator is searched for instead of counting on. No match gives
    // an empty text.
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point != mountPoint) continue;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        tail >> type >> source;
        return source;
    }
    return {};
}

std::string describe(const QDBusError& error) { return error.message().toStdString(); }

}  // namespace

bool DiskServiceEjector::isAvailable() {
    QDBusConnection bus = QDBusConnection::systemBus();
    // The connection is tested first because a bus that is not connected has no interface object
    // to ask.
    return bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromLatin1(udisks)).value();
}

// The order matters: the device is resolved to a block object, its file system is unmounted, and
// only after that succeeds is the drive looked up and powered off.
void DiskServiceEjector::eject(const std::string& mountPoint, bool removable) {
    if (!isAvailable()) return platform::UnmountEjector().eject(mountPoint, removable);
    QDBusConnection bus = QDBusConnection::systemBus();
    const std::string device = mountSource(mountPoint);
    if (device.empty()) throw std::runtime_error("The volume is not mounted.");
    QDBusInterface manager(QString::fromLatin1(udisks), QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                           QStringLiteral("org.freedesktop.UDisks2.Manager"), bus);
    // The first map says which device is meant, by its path; the second holds options and stays
    // empty.
    const QDBusReply<QList<QDBusObjectPath>> objects =
        manager.call(QStringLiteral("ResolveDevice"), QVariantMap{{"path", QString::fromStdString(device)}}, QVariantMap{});
    if (!objects.isValid()) throw std::runtime_error(describe(objects.error()));
    if (objects.value().isEmpty()) throw std::runtime_error("The disk service does not know the volume.");
    const QString block = objects.value().front().path();
    QDBusInterface filesystem(QString::fromLatin1(udisks), block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"), bus);
    const QDBusMessage unmounted = filesystem.call(QStringLiteral("Unmount"), QVariantMap{});
    if (unmounted.type() == QDBusMessage::ErrorMessage) throw std::runtime_error(unmounted.errorMessage().toStdString());
    if (!removable) return;
    QDBusInterface blockInterface(QString::fromLatin1(udisks), block, QStringLiteral("org.freedesktop.UDisks2.Block"), bus);
    const auto drive = blockInterface.property("Drive").value<QDBusObjectPath>().path();
    // A D-Bus object path cannot be empty, so "/" stands for a block device without a drive.
    if (drive.isEmpty() || drive == QStringLiteral("/")) return;
    QDBusInterface driveInterface(QString::fromLatin1(udisks), drive, QStringLiteral("org.freedesktop.UDisks2.Drive"), bus);
    // A property that cannot be read converts to false, so the drive is then left powered.
    if (!driveInterface.property("CanPowerOff").toBool()) return;
    // The file system is already gone; a drive that stays powered is no failure of the eject.
    driveInterface.call(QStringLiteral("PowerOff"), QVariantMap{});
}

// Replaces whatever these four fields held before.
void addShellFacilities(AppFacilities& facilities) {
    facilities.activation = std::make_shared<QtAppActivation>();
    facilities.alerts = std::make_shared<QtModalAlerts>();
    facilities.screenCleaner = std::make_shared<QtScreenCleaner>();
    facilities.ejector = std::make_shared<DiskServiceEjector>();
}

}  // namespace kiv::app
