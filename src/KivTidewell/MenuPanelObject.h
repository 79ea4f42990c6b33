// The menu-bar panel for QML: its heading, width and buttons, the memory text and the busy flag,
// over the plain MenuPanel. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class MenuPanel;
}

namespace kiv::app {

class MenuPanelObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(double panelWidth READ panelWidth CONSTANT)
    // {id, title} for each button, in order.
    Q_PROPERTY(QVariantList buttons READ buttons CONSTANT)
    // Empty until memory was freed once.
    Q_PROPERTY(QString memoryText READ memoryText NOTIFY changed)
    Q_PROPERTY(bool freeingMemory READ freeingMemory NOTIFY changed)

public:
    explicit MenuPanelObject(std::unique_ptr<MenuPanel> panel, QObject* parent = nullptr);
    ~MenuPanelObject() override;

    MenuPanel& panel() const { return *panel_; }
    QString heading() const;
    double panelWidth() const;
    QVariantList buttons() const;
    QString memoryText() const;
    bool freeingMemory() const;

    Q_INVOKABLE void press(const QString& id);

signals:
    void changed();
    // A button was pressed that leads out of the panel.
    void leave();

private:
    std::unique_ptr<MenuPanel> panel_;
    Subscription changes_;
};

}  // namespace kiv::app
