// The facilities only the shell can give the object graph: bringing its windows forward, modal
// alerts, the screen-cleaning windows and the disk service's eject.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

#include "MenuFeature/ScreenCleaner.h"
#include "PlatformKit/AppActivation.h"
#include "PlatformKit/ModalAlerts.h"
#include "PlatformKit/VolumeEjector.h"

class QWindow;

namespace kiv {
struct AppFacilities;
}

namespace kiv::app {

// Windows are told apart by their object name; the main window's is "main".
class QtAppActivation final : public platform::AppActivation {
public:
    void activate() override;
    bool bringUpWindow(std::string_view prefix) override;
};

// A message box in a nested event loop; the destructive button gets the destructive role.
class QtModalAlerts final : public platform::ModalAlerts {
public:
    int run(const platform::Alert& alert) override;
};

// One black full-screen window per screen, without a pointer. It ends when Escape is held for
// 2 s, or after 60 s without a key or a touch of the pointer.
class QtScreenCleaner final : public QObject, public ScreenCleaner {
public:
    static constexpr int escapeHoldMilliseconds = 2000;
    static constexpr int idleMilliseconds = 60000;
    QtScreenCleaner();
    ~QtScreenCleaner() override;
    void start() override;
    void stop();
    bool isRunning() const { return !windows_.empty(); }
    const std::vector<std::unique_ptr<QWindow>>& windows() const { return windows_; }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::vector<std::unique_ptr<QWindow>> windows_;
    QTimer escapeHeld_;
    QTimer idle_;
};

// UDisks2 over the system bus where udisksd runs: the file system unmounted, then a removable
// drive powered off. Elsewhere the kernel's unmount.
class DiskServiceEjector final : public platform::VolumeEjector {
public:
    void eject(const std::string& mountPoint, bool removable) override;
    // Whether the disk service answers on the system bus.
    static bool isAvailable();
};

// Puts the shell's forms into the facilities.
void addShellFacilities(AppFacilities& facilities);

}  // namespace kiv::app
