// The settings window's content for QML: the rows with their titles and the store's values, which
// QML binds and writes back through set(). Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class SettingsView;
}

namespace kiv::app {

class SettingsViewObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double viewWidth READ viewWidth CONSTANT)
    Q_PROPERTY(double viewHeight READ viewHeight CONSTANT)
    // {id, title} for each row, in order.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    // The rows' values by id, as the store holds them.
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)

public:
    explicit SettingsViewObject(std::unique_ptr<SettingsView> view, QObject* parent = nullptr);
    ~SettingsViewObject() override;

    double viewWidth() const;
    double viewHeight() const;
    QVariantList rows() const;
    QVariantMap values() const;
    Q_INVOKABLE void set(const QString& id, bool on);

signals:
    void valuesChanged();

private:
    std::unique_ptr<SettingsView> view_;
    std::vector<Subscription> watches_;
};

}  // namespace kiv::app
