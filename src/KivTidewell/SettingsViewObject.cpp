/*
 * Passes the settings view on to QML: rows and values are built afresh from the view at each read,
 * set() hands a change down to it, and the settings' change signals come back as a queued
 * valuesChanged.
 */
#include "SettingsViewObject.h"

#include "SettingsFeature/SettingsView.h"

namespace kiv::app {

namespace {
QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }
}  // namespace

// watches_ is declared after view_, so the subscriptions are destroyed before the view whose
// settings they watch.
SettingsViewObject::SettingsViewObject(std::unique_ptr<SettingsView> view, QObject* parent)
    : QObject(parent), view_(std::move(view)) {
    // A setting speaks before it takes its new value, so QML rereads one turn later.
    for (const auto& row : SettingsView::rows())
        watches_.push_back((view_->settings().*(row.setting)).subscribe([this](const bool&) {
            QMetaObject::invokeMethod(this, &SettingsViewObject::valuesChanged, Qt::QueuedConnection);
        }));
}

// Defined here because destroying the unique_ptr needs the complete SettingsView.
SettingsViewObject::~SettingsViewObject() = default;

double SettingsViewObject::viewWidth() const { return SettingsView::width; }
double SettingsViewObject::viewHeight() const { return SettingsView::height; }

QVariantList SettingsViewObject::rows() const {
    QVariantList list;
    for (const auto& r : SettingsView::rows()) list.append(QVariantMap{{"id", text(r.id)}, {"title", text(r.title)}});
    return list;
}

QVariantMap SettingsViewObject::values() const {
    QVariantMap map;
    for (const auto& r : SettingsView::rows()) map.insert(text(r.id), view_->value(r.id));
    return map;
}

void SettingsViewObject::set(const QString& id, bool on) { view_->set(id.toStdString(), on); }

}  // namespace kiv::app
