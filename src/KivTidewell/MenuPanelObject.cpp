/*
 * Wraps a MenuPanel so that QML can read its state and press its buttons. Reads go straight to the
 * panel, with its UTF-8 text turned into QString; a change notice from the panel becomes the
 * changed signal, and a press comes back as a button's id.
 */
#include "MenuPanelObject.h"

#include "MenuFeature/MenuPanel.h"

namespace kiv::app {

namespace {
QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }
}  // namespace

MenuPanelObject::MenuPanelObject(std::unique_ptr<MenuPanel> panel, QObject* parent)
    : QObject(parent), panel_(std::move(panel)) {
    changes_ = panel_->subscribe([this] { emit changed(); });
}

MenuPanelObject::~MenuPanelObject() = default;

QString MenuPanelObject::heading() const { return text(MenuPanel::heading); }
double MenuPanelObject::panelWidth() const { return MenuPanel::width; }

QVariantList MenuPanelObject::buttons() const {
    QVariantList list;
    for (const auto& b : MenuPanel::buttons()) list.append(QVariantMap{{"id", text(b.id)}, {"title", text(b.title)}});
    return list;
}

QString MenuPanelObject::memoryText() const { return text(panel_->memoryText().value_or("")); }
bool MenuPanelObject::freeingMemory() const { return panel_->freeingMemory(); }

// Finds the button by the id that buttons() handed out; an id that matches none does nothing and
// does not emit leave.
void MenuPanelObject::press(const QString& id) {
    for (const auto& b : MenuPanel::buttons()) {
        if (text(b.id) != id) continue;
        // The panel gives way to the window it opens; freeing memory keeps it up for the answer.
        if (b.button != MenuPanel::Button::freeUpMemory) emit leave();
        panel_->press(b.button);
        return;
    }
}

}  // namespace kiv::app
