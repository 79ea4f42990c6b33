// The onboarding model for QML: the shown page, the three pages' words, the controls' titles and
// the dots' label as properties, the presses as invokables, and the access poll started and
// stopped by the screen as it comes and goes. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "OnboardingFeature/OnboardingModel.h"

namespace kiv::qml {

class OnboardingModelObject : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes the onboarding model in C++.")

    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(bool hasAccess READ hasAccess NOTIFY changed)
    // The three pages as they show now: symbol, title, subtitle, rows [{symbol, text}], steps,
    // opensSettings and note.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY changed)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(QString dotsLabel READ dotsLabel NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)

public:
    explicit OnboardingModelObject(std::unique_ptr<OnboardingModel> model, QObject* parent = nullptr);
    ~OnboardingModelObject() override;

    OnboardingModel& model() const { return *model_; }
    int page() const { return model_->page(); }
    bool hasAccess() const { return model_->hasAccess(); }
    QVariantList pages() const;
    bool showsBack() const { return model_->showsBack(); }
    QString primaryTitle() const;
    QString dotsLabel() const;
    bool polling() const { return model_->isPolling(); }

    Q_INVOKABLE void back() { model_->back(); }
    Q_INVOKABLE void primary() { model_->primary(); }
    Q_INVOKABLE void openSystemSettings() { model_->openSystemSettings(); }
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();

signals:
    void changed();
    void pollingChanged();

private:
    std::unique_ptr<OnboardingModel> model_;
    Subscription changes_;
};

}  // namespace kiv::qml
