// The window's one primary action, shared between the screen that offers it and the shell that
// draws it: a screen's orb slot registers its action in the window's FloatingOrb, and the shell's
// orb window watches the orb, draws the registered spec and presses it. The last slot to register
// owns the orb; a slot that goes clears it only while it still owns it. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Layout.h"

namespace kiv {

class FloatingOrb {
public:
    // A determinate ring filled to a fraction; a fraction that is not a number equals nothing.
    struct Fraction {
        double value = 0;
        bool operator==(const Fraction&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    // An indeterminate, turning ring.
    struct Turning {
        bool operator==(const Turning&) const = default;
    };
    using Ring = std::variant<Fraction, None, Turning>;

    struct Spec {
        std::string title;
        std::string help;
        AreaTheme theme = AreaTheme::brand;
        bool isEnabled = true;
        Ring ring = None{};
        std::string owner;  // the registering slot's UUID
        std::function<void()> action;
    };

    enum class Field { spec, centreInset, contentLeading };
    using Observer = std::function<void(Field)>;

    const std::optional<Spec>& spec() const { return spec_; }
    // Replaces whatever was registered, whoever owned it.
    void setSpec(std::optional<Spec> spec);
    // The orb's centre above the content's bottom edge.
    double centreInset() const { return centreInset_; }
    void setCentreInset(double inset);
    double contentLeading() const { return contentLeading_; }
    void setContentLeading(double leading);

    // Runs the registered action when there is one and it is enabled, whatever the ring.
    void press();
    // Clears what is registered only when `owner` registered it.
    void withdraw(const std::string& owner);

    // Observers hear of each change after it is made, in the order they subscribed.
    [[nodiscard]] int subscribe(Observer observer);
    void unsubscribe(int id);

private:
    void tell(Field field);

    std::optional<Spec> spec_;
    double centreInset_ = Layout::orbOverhangCentre;
    double contentLeading_ = Layout::sidebarWidth;
    std::map<int, Observer> observers_;
    int nextObserver_ = 0;
};

// What a screen's orb slot keeps: its owner UUID, made once for the slot's life, and the box that
// holds its newest action, so that a registered spec always runs the newest action without
// registering again. While shown in a window with a floating orb it registers, again whenever its
// title, help, enabled state, theme or ring changes, and withdraws when hidden or gone.
class OrbSlotCore {
public:
    struct Inputs {
        std::string title;
        std::string help;
        AreaTheme theme = AreaTheme::brand;
        bool isEnabled = true;
        FloatingOrb::Ring ring = FloatingOrb::None{};
        bool operator==(const Inputs&) const = default;
    };

    OrbSlotCore();
    ~OrbSlotCore();
    OrbSlotCore(const OrbSlotCore&) = delete;
    OrbSlotCore& operator=(const OrbSlotCore&) = delete;

    const std::string& owner() const { return owner_; }
    const Inputs& inputs() const { return inputs_; }
    // The window's orb; none draws the slot inline and touches no orb.
    const std::shared_ptr<FloatingOrb>& orb() const { return orb_; }
    bool shown() const { return shown_; }

    // Never registers: the registered spec reaches the new action through the box.
    void setAction(std::function<void()> action);
    void setInputs(Inputs inputs);
    // A slot moved to another orb withdraws from the old one and registers in the new one.
    void setOrb(std::shared_ptr<FloatingOrb> orb);
    void setShown(bool shown);
    // Runs the newest action (the inline orb's click).
    void runAction() const;

private:
    struct ActionBox {
        std::function<void()> action;
    };
    void registerInOrb();

    std::string owner_;
    std::shared_ptr<ActionBox> latest_;
    Inputs inputs_;
    std::shared_ptr<FloatingOrb> orb_;
    bool shown_ = false;
};

}  // namespace kiv
