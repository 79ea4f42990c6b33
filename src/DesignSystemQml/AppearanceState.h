// The appearance the app draws in, light or dark. One per process: the app sets it from the
// desktop's colour scheme or its --appearance option, and every dynamic colour follows it.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "DesignSystem/Color.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class AppearanceState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)

public:
    static AppearanceState& shared();
    static AppearanceState* create(QQmlEngine*, QJSEngine*);

    Appearance appearance() const { return appearance_; }
    void setAppearance(Appearance a);
    bool dark() const { return appearance_ == Appearance::dark; }
    void setDark(bool dark) { setAppearance(dark ? Appearance::dark : Appearance::light); }
    QString name() const { return dark() ? QStringLiteral("dark") : QStringLiteral("light"); }

signals:
    void changed();

private:
    AppearanceState() = default;
    Appearance appearance_ = Appearance::light;
};

}  // namespace kiv::qml
