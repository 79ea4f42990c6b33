/*
 * Wraps the onboarding model for QML by turning its strings and page structures into Qt values on
 * each read. Model announcements become changed(), while starting and stopping the poll emits
 * pollingChanged() from here, as the model does not announce that itself.
 */
#include "OnboardingModelObject.h"

#include <QStringList>
#include <QVariantMap>

namespace kiv::qml {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

OnboardingModelObject::OnboardingModelObject(std::unique_ptr<OnboardingModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {
    // changes_ is declared after model_, so the subscription is destroyed before the model it
    // points into.
    changes_ = model_->subscribe([this] { emit changed(); });
}

OnboardingModelObject::~OnboardingModelObject() = default;

QVariantList OnboardingModelObject::pages() const {
    QVariantList out;
    for (int i = 0; i < OnboardingModel::pageCount; ++i) {
        // content(i) gives the last page in its current form, so the list must be read again after
        // access changes.
        const auto& p = model_->content(i);
        QVariantList rows;
        for (const auto& r : p.rows) rows.append(QVariantMap{{"symbol", text(r.symbol)}, {"text", text(r.text)}});
        QStringList steps;
        for (const auto& s : p.steps) steps.append(text(s));
        out.append(QVariantMap{{"symbol", text(p.symbol)},
                               {"title", text(p.title)},
                               {"subtitle", text(p.subtitle)},
                               {"rows", rows},
                               {"steps", steps},
                               {"opensSettings", p.opensSettings},
                               {"note", text(p.note)}});
    }
    return out;
}

QString OnboardingModelObject::primaryTitle() const { return text(model_->primaryTitle()); }
QString OnboardingModelObject::dotsLabel() const { return text(model_->dotsLabel()); }

void OnboardingModelObject::startPolling() {
    // The first check runs inside this call, so changed() can come before pollingChanged().
    model_->startPolling();
    emit pollingChanged();
}

void OnboardingModelObject::stopPolling() {
    model_->stopPolling();
    emit pollingChanged();
}

}  // namespace kiv::qml
