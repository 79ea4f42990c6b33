/*
 * Carries orb state and commands between QML and the plain orb classes. FloatingOrbObject turns
 * the core orb's field notifications into Qt signals and answers its properties from the current
 * spec, while OrbSlotRegistration works the other way and writes QML's bindings into an
 * OrbSlotCore. Both share the plain FloatingOrb by shared pointer, so it can outlive the QML
 * object that handed it over. Presses, input edits and changes of shown end the program when made
 * off the main thread.
 */
#include "DesignSystemQml/OrbTypes.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(kivOrb, "kiv.designsystem.orb")

namespace kiv::qml {

namespace {
// The orb and its slots live with the windows, on the main thread.
void requireMainThread(const char* where) {
    // With no application object there is no main thread to compare against, so the check lets the
    // call through.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("%s called off the main thread", where);
}
}  // namespace

double OrbRingValue::fraction() const {
    // None and Turning both read 0, the same as a real fraction of 0; hasFraction() tells them
    // apart.
    auto f = std::get_if<FloatingOrb::Fraction>(&ring_);
    return f ? f->value : 0;
}

FloatingOrbObject::FloatingOrbObject(QObject* parent) : FloatingOrbObject(std::make_shared<FloatingOrb>(), parent) {}

FloatingOrbObject::FloatingOrbObject(std::shared_ptr<FloatingOrb> orb, QObject* parent)
    : QObject(parent), orb_(std::move(orb)) {
    // The callback holds a raw this, valid until the destructor unsubscribes. A single spec
    // notification covers each property read from the spec, because they all share specChanged.
    subscription_ = orb_->subscribe([this](FloatingOrb::Field field) {
        switch (field) {
            case FloatingOrb::Field::spec: emit specChanged(); break;
            case FloatingOrb::Field::centreInset: emit centreInsetChanged(); break;
            case FloatingOrb::Field::contentLeading: emit contentLeadingChanged(); break;
        }
    });
}

// Slots may keep the orb after this object goes; they must no longer reach it.
FloatingOrbObject::~FloatingOrbObject() { orb_->unsubscribe(subscription_); }

// spec() is an optional, and reading through an empty one is undefined, so this reader and those
// below test hasSpec() first and fall back to an empty string, a default theme, disabled or no
// ring.
QString FloatingOrbObject::title() const { return hasSpec() ? QString::fromStdString(orb_->spec()->title) : QString(); }
QString FloatingOrbObject::help() const { return hasSpec() ? QString::fromStdString(orb_->spec()->help) : QString(); }
AreaThemeValue FloatingOrbObject::theme() const { return hasSpec() ? AreaThemeValue(orb_->spec()->theme) : AreaThemeValue(); }
bool FloatingOrbObject::isEnabled() const { return hasSpec() && orb_->spec()->isEnabled; }
OrbRingValue FloatingOrbObject::ring() const { return hasSpec() ? OrbRingValue(orb_->spec()->ring) : OrbRingValue(); }
QString FloatingOrbObject::owner() const { return hasSpec() ? QString::fromStdString(orb_->spec()->owner) : QString(); }

void FloatingOrbObject::press() {
    requireMainThread("FloatingOrb.press");
    orb_->press();
}

void FloatingOrbObject::withdraw(const QString& owner) { orb_->withdraw(owner.toStdString()); }

OrbSlotRegistration::OrbSlotRegistration(QObject* parent) : QObject(parent) { requireMainThread("OrbSlot"); }

OrbSlotRegistration::~OrbSlotRegistration() {
    // The action holds a function of the engine that may go before the orb does.
    core_.setAction(nullptr);
    // Hiding follows the clearing of the action, so nothing it sets off can call into the engine.
    // It goes straight to the core, which also avoids emitting shownChanged from an object that is
    // being destroyed.
    core_.setShown(false);
}

void OrbSlotRegistration::setOrb(QObject* orb) {
    auto* object = qobject_cast<FloatingOrbObject*>(orb);
    // A foreign object is reported and then handled as null; a null orb is a normal value and
    // stays silent.
    if (orb && !object) qCWarning(kivOrb, "OrbSlot: %s is not a FloatingOrb; drawing the orb inline", orb->metaObject()->className());
    // The comparison uses the cast result, so a foreign object set while there is no orb changes
    // nothing and emits nothing.
    if (object == orbObject_) return;
    orbObject_ = object;
    core_.setOrb(object ? object->orb() : nullptr);
    emit orbChanged();
}

// Common path of the input setters: copy the inputs, let the caller change one field, then hand
// the whole set to the core. The core gets the set even when nothing changed; only the signal is
// held back, so bindings that write the same value again do not set each other off.
template <typename Edit>
void OrbSlotRegistration::editInputs(Edit edit) {
    requireMainThread("OrbSlot");
    OrbSlotCore::Inputs inputs = core_.inputs();
    edit(inputs);
    // Must be worked out before setInputs: the move empties the local copy, and the core would
    // then already hold the new values.
    const bool changed = !(inputs == core_.inputs());
    core_.setInputs(std::move(inputs));
    if (changed) emit inputsChanged();
}

QString OrbSlotRegistration::title() const { return QString::fromStdString(core_.inputs().title); }
QString OrbSlotRegistration::help() const { return QString::fromStdString(core_.inputs().help); }
void OrbSlotRegistration::setTitle(const QString& title) {
    editInputs([&](auto& i) { i.title = title.toStdString(); });
}
void OrbSlotRegistration::setHelp(const QString& help) {
    editInputs([&](auto& i) { i.help = help.toStdString(); });
}
void OrbSlotRegistration::setTheme(const AreaThemeValue& theme) {
    editInputs([&](auto& i) { i.theme = theme.theme(); });
}
void OrbSlotRegistration::setIsEnabled(bool enabled) {
    editInputs([&](auto& i) { i.isEnabled = enabled; });
}
void OrbSlotRegistration::setRing(const OrbRingValue& ring) {
    editInputs([&](auto& i) { i.ring = ring.ring(); });
}

void OrbSlotRegistration::setAction(const QJSValue& action) {
    // Kept as given, callable or not, so that QML reads back exactly what it wrote.
    action_ = action;
    if (!action.isCallable()) {
        // Undefined, null and other values that are not functions clear the core's action instead
        // of leaving the previous one in place.
        core_.setAction(nullptr);
    } else {
        // The function is captured by value, so the core's action does not depend on action_ or on
        // this object. An exception thrown by the script comes back from call() as an error value,
        // which is logged here and goes no further.
        core_.setAction([action] {
            QJSValue fn = action;
            QJSValue result = fn.call();
            if (result.isError()) qCWarning(kivOrb, "The orb's action failed: %s", qPrintable(result.toString()));
        });
    }
    // Sent on each write, even of the same function, since the values are not compared.
    emit actionChanged();
}

void OrbSlotRegistration::setShown(bool shown) {
    requireMainThread("OrbSlot");
    // Writing the current value again stops here, before the core or the signal.
    if (shown == core_.shown()) return;
    core_.setShown(shown);
    emit shownChanged();
}

}  // namespace kiv::qml
