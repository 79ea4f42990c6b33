#pragma once

#include <QObject>

class QSocketNotifier;

namespace kiv::app {

// A logout or `kill` sends SIGTERM (SIGINT, SIGHUP from a terminal). Without this the process dies
// at once, and a settings or usage change still waiting for its writer thread is lost; with it the
// app quits as from its menu, so everything torn down on the way out runs.
class QuitOnSignal : public QObject {
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kiv::app
