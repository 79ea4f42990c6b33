// The floating orb for QML: `FloatingOrb` is the QObject that Environment.floatingOrb carries (the
// shell's orb window watches it and presses it), `orbRing` the ring as a value
// (OrbRing.none, OrbRing.turning, OrbRing.fraction(0.25)), and `OrbSlotRegistration` the slot's
// registration in the orb, over the plain OrbSlotCore. Main thread only.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "DesignSystem/FloatingOrb.h"
#include "DesignSystemQml/AreaTypes.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// The ring as a read-only value. The kinds are alternatives of one variant, so no two of none,
// turning and hasFraction are true together. There are no setters, which is why the properties can
// be CONSTANT: a ring changes by being replaced whole.
class OrbRingValue {
    Q_GADGET
    QML_VALUE_TYPE(orbRing)
    Q_PROPERTY(bool none READ none CONSTANT)
    Q_PROPERTY(bool turning READ turning CONSTANT)
    Q_PROPERTY(bool hasFraction READ hasFraction CONSTANT)
    // The fraction as given (unclamped); 0 without one.
    Q_PROPERTY(double fraction READ fraction CONSTANT)
public:
    OrbRingValue() = default;
    explicit OrbRingValue(const FloatingOrb::Ring& r) : ring_(r) {}
    const FloatingOrb::Ring& ring() const { return ring_; }
    bool none() const { return std::holds_alternative<FloatingOrb::None>(ring_); }
    bool turning() const { return std::holds_alternative<FloatingOrb::Turning>(ring_); }
    bool hasFraction() const { return std::holds_alternative<FloatingOrb::Fraction>(ring_); }
    double fraction() const;
    // The orb's rule: a fraction that is not a number equals nothing.
    Q_INVOKABLE bool equals(const kiv::qml::OrbRingValue& other) const { return ring_ == other.ring_; }
    // The C++ form of equals(). Rings of different kinds are never equal: turning differs from
    // fraction(0), although both report a fraction of 0.
    bool operator==(const OrbRingValue& other) const { return ring_ == other.ring_; }

private:
    // Makes a default-built ring read as none, which is what FloatingOrbObject::ring() returns
    // while there is no spec.
    FloatingOrb::Ring ring_ = FloatingOrb::None{};
};

// Gives QML its way to make ring values, since orbRing itself offers no setters to fill one in.
class OrbRings : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OrbRing)
    QML_SINGLETON
    Q_PROPERTY(kiv::qml::OrbRingValue none READ none CONSTANT)
    Q_PROPERTY(kiv::qml::OrbRingValue turning READ turning CONSTANT)
public:
    explicit OrbRings(QObject* parent = nullptr) : QObject(parent) {}
    // The QML engine calls this to make its singleton and takes ownership of the result, so it
    // needs no parent.
    static OrbRings* create(QQmlEngine*, QJSEngine*) { return new OrbRings; }
    OrbRingValue none() const { return OrbRingValue(FloatingOrb::None{}); }
    OrbRingValue turning() const { return OrbRingValue(FloatingOrb::Turning{}); }
    // The number is stored as it comes: fraction(1.5) keeps 1.5, so whoever draws the ring must
    // bring it into range.
    Q_INVOKABLE kiv::qml::OrbRingValue fraction(double value) const { return OrbRingValue(FloatingOrb::Fraction{value}); }
};

// Keeps no copy of the orb's state: the getters read the plain orb at the moment of the call.
// Several of these objects can therefore stand over one orb and agree, each with its own
// subscription.
class FloatingOrbObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FloatingOrb)
    Q_PROPERTY(bool hasSpec READ hasSpec NOTIFY specChanged)
    Q_PROPERTY(QString title READ title NOTIFY specChanged)
    Q_PROPERTY(QString help READ help NOTIFY specChanged)
    Q_PROPERTY(kiv::qml::AreaThemeValue theme READ theme NOTIFY specChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY specChanged)
    Q_PROPERTY(kiv::qml::OrbRingValue ring READ ring NOTIFY specChanged)
    Q_PROPERTY(QString owner READ owner NOTIFY specChanged)
    Q_PROPERTY(double centreInset READ centreInset WRITE setCentreInset NOTIFY centreInsetChanged)
    Q_PROPERTY(double contentLeading READ contentLeading WRITE setContentLeading NOTIFY contentLeadingChanged)

public:
    // Makes a new orb of its own, as when QML declares a FloatingOrb element.
    explicit FloatingOrbObject(QObject* parent = nullptr);
    // Over an orb that lives elsewhere, such as the object graph's.
    explicit FloatingOrbObject(std::shared_ptr<FloatingOrb> orb, QObject* parent = nullptr);
    ~FloatingOrbObject() override;

    const std::shared_ptr<FloatingOrb>& orb() const { return orb_; }

    // False while no slot's spec is in place; the other spec properties then hold their fallback
    // values.
    bool hasSpec() const { return orb_->spec().has_value(); }
    QString title() const;
    QString help() const;
    AreaThemeValue theme() const;
    bool isEnabled() const;
    OrbRingValue ring() const;
    QString owner() const;
    double centreInset() const { return orb_->centreInset(); }
    // Emits nothing itself. The signal comes back through the subscription, so a write made by
    // another holder of the same orb is announced in the same way. The same goes for
    // setContentLeading.
    void setCentreInset(double inset) { orb_->setCentreInset(inset); }
    double contentLeading() const { return orb_->contentLeading(); }
    void setContentLeading(double leading) { orb_->setContentLeading(leading); }

    Q_INVOKABLE void press();
    Q_INVOKABLE void withdraw(const QString& owner);

signals:
    void specChanged();
    void centreInsetChanged();
    void contentLeadingChanged();

private:
    // Must not be null: the constructor subscribes through it and the getters dereference it
    // unchecked.
    std::shared_ptr<FloatingOrb> orb_;
    // The handle from subscribe(), which the destructor gives back to end the callbacks.
    int subscription_;
};

// What an OrbSlot feeds its core: the orb of its environment, its inputs, its newest action (a
// function) and whether its floating placeholder is shown.
class OrbSlotRegistration : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* orb READ orb WRITE setOrb NOTIFY orbChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(QString help READ help WRITE setHelp NOTIFY inputsChanged)
    Q_PROPERTY(kiv::qml::AreaThemeValue theme READ theme WRITE setTheme NOTIFY inputsChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY inputsChanged)
    Q_PROPERTY(kiv::qml::OrbRingValue ring READ ring WRITE setRing NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY actionChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString owner READ owner CONSTANT)

public:
    // Ends the program when a slot is built off the main thread.
    explicit OrbSlotRegistration(QObject* parent = nullptr);
    ~OrbSlotRegistration() override;

    // Null when no orb was set, when the object set was not a FloatingOrb, and after the orb
    // object has been deleted.
    QObject* orb() const { return orbObject_; }
    void setOrb(QObject* orb);
    QString title() const;
    void setTitle(const QString& title);
    QString help() const;
    void setHelp(const QString& help);
    // The input getters read from the core, so this class has no second copy to keep in step.
    AreaThemeValue theme() const { return AreaThemeValue(core_.inputs().theme); }
    void setTheme(const AreaThemeValue& theme);
    bool isEnabled() const { return core_.inputs().isEnabled; }
    void setIsEnabled(bool enabled);
    OrbRingValue ring() const { return OrbRingValue(core_.inputs().ring); }
    void setRing(const OrbRingValue& ring);
    // Answered from action_, because the core holds only a C++ function wrapped around the script
    // value.
    QJSValue action() const { return action_; }
    void setAction(const QJSValue& action);
    bool shown() const { return core_.shown(); }
    void setShown(bool shown);
    // Declared CONSTANT, so bindings read it once and rely on the core keeping one owner for its
    // whole life.
    QString owner() const { return QString::fromStdString(core_.owner()); }

    // Runs the newest action, as the inline orb's click does.
    Q_INVOKABLE void run() const { core_.runAction(); }

signals:
    void orbChanged();
    void inputsChanged();
    void actionChanged();
    void shownChanged();

private:
    // Defined in the source file, which works because the setters that use it are defined there
    // too.
    template <typename Edit>
    void editInputs(Edit edit);

    OrbSlotCore core_;
    // A guarded pointer, since the orb object belongs to others and may be deleted before the
    // slot; it then reads null rather than dangling. The core holds its own share of the plain
    // orb.
    QPointer<FloatingOrbObject> orbObject_;
    QJSValue action_;
};

}  // namespace kiv::qml

// Lets a ring travel inside a QVariant. It stands outside the namespace because the macro
// specialises a global template.
Q_DECLARE_METATYPE(kiv::qml::OrbRingValue)
