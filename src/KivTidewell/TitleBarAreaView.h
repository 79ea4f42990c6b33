// The title strip's own handling of the presses no control takes. A press that moves starts the
// window manager's move at its first motion, not on the press: a move started on the press hands
// the pointer over at once, and the second click of a double click would then never arrive. A
// double click applies the user's choice: the system's "AppleActionOnDoubleClick" from the app's
// defaults when it is set, else the desktop's title-bar choice from the settings portal; nothing
// in full screen. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <optional>
#include <string>

#include "KivTidewell/WindowChrome.h"
#include "PortalSettings.h"

namespace kiv::platform {
class UserDefaults;
}

namespace kiv::app {

// The choice, read when a double click comes.
class DoubleClickChoice : public QObject {
    Q_OBJECT
public:
    explicit DoubleClickChoice(std::shared_ptr<platform::UserDefaults> defaults, QObject* parent = nullptr);
    WindowChrome::DoubleClick action() const;

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::optional<std::string> desktop_;
    PortalSetting portal_;
};

class TitleBarAreaView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* choice READ choice WRITE setChoice NOTIFY choiceChanged)
public:
    explicit TitleBarAreaView(QQuickItem* parent = nullptr);

    QObject* choice() const { return choice_; }
    void setChoice(QObject* choice);
    // How many moves the strip has started, for the tests.
    int movesStarted() const { return moves_; }

signals:
    void choiceChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    QPointer<DoubleClickChoice> choice_;
    bool armed_ = false;
    int moves_ = 0;
};

}  // namespace kiv::app
