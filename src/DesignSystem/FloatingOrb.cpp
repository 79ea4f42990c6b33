#include "DesignSystem/FloatingOrb.h"

#include <utility>
#include <vector>

#include "CleanerCore/UUIDText.h"

namespace kiv {

void FloatingOrb::setSpec(std::optional<Spec> spec) {
    spec_ = std::move(spec);
    tell(Field::spec);
}

void FloatingOrb::setCentreInset(double inset) {
    if (inset == centreInset_) return;
    centreInset_ = inset;
    tell(Field::centreInset);
}

void FloatingOrb::setContentLeading(double leading) {
    if (leading == contentLeading_) return;
    contentLeading_ = leading;
    tell(Field::contentLeading);
}

void FloatingOrb::press() {
    if (!spec_ || !spec_->isEnabled || !spec_->action) return;
    // A copy: the action may register or withdraw, which replaces the registered spec.
    auto action = spec_->action;
    action();
}

void FloatingOrb::withdraw(const std::string& owner) {
    if (spec_ && spec_->owner == owner) setSpec(std::nullopt);
}

int FloatingOrb::subscribe(Observer observer) {
    observers_.emplace(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void FloatingOrb::unsubscribe(int id) { observers_.erase(id); }

void FloatingOrb::tell(Field field) {
    // An observer may unsubscribe itself or another while it is told.
    std::vector<int> ids;
    for (const auto& [id, observer] : observers_) ids.push_back(id);
    for (int id : ids)
        if (auto it = observers_.find(id); it != observers_.end()) {
            auto observer = it->second;
            observer(field);
        }
}

OrbSlotCore::OrbSlotCore() : owner_(randomUUIDText()), latest_(std::make_shared<ActionBox>(ActionBox{[] {}})) {}

OrbSlotCore::~OrbSlotCore() { setShown(false); }

void OrbSlotCore::setAction(std::function<void()> action) {
    latest_->action = action ? std::move(action) : [] {};
}

void OrbSlotCore::setInputs(Inputs inputs) {
    // Rings compare by the orb's rule, so a ring that is not a number always counts as a change.
    const bool changed = !(inputs == inputs_);
    inputs_ = std::move(inputs);
    if (changed && shown_ && orb_) registerInOrb();
}

void OrbSlotCore::setOrb(std::shared_ptr<FloatingOrb> orb) {
    if (orb == orb_) return;
    if (shown_ && orb_) orb_->withdraw(owner_);
    orb_ = std::move(orb);
    if (shown_ && orb_) registerInOrb();
}

void OrbSlotCore::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!orb_) return;
    if (shown_)
        registerInOrb();
    else
        orb_->withdraw(owner_);
}

void OrbSlotCore::runAction() const {
    auto action = latest_->action;
    action();
}

void OrbSlotCore::registerInOrb() {
    std::weak_ptr<ActionBox> box = latest_;
    orb_->setSpec(FloatingOrb::Spec{inputs_.title, inputs_.help, inputs_.theme, inputs_.isEnabled, inputs_.ring, owner_,
                                    [box] {
                                        // The action the slot holds at the moment of the call.
                                        if (auto b = box.lock()) {
                                            auto action = b->action;
                                            action();
                                        }
                                    }});
}

}  // namespace kiv
