/*
 * Resolves inherited values at the moment they are read. An attached object stores just what was
 * set on its own item; a getter climbs the visual tree to the nearest object holding the value,
 * else takes a default. As nothing is copied downwards, a setter stores its value, signals, then
 * walks the tree below so that bindings there read again. Each object also watches its chain of
 * ancestors, and on a change of parent or window rebuilds those watches before announcing its
 * values.
 */
#include "DesignSystemQml/Environment.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "DesignSystem/Looks.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/LooksAdapter.h"

namespace kiv::qml {

namespace {
// The next object up the visual tree: an item's parent item, the window of a window's content
// item, else the object's parent. An item taken out of the visual tree has no ancestor, though
// it keeps the object parent QML gave it.
QObject* ancestorOf(QObject* o) {
    if (auto item = qobject_cast<QQuickItem*>(o)) {
        if (item->parentItem()) return item->parentItem();
        if (item->window() && item->window()->contentItem() == item) return item->window();
        return nullptr;
    }
    return o->parent();
}

// The false asks for the attached object without creating one, so walking the tree leaves no new
// objects on items that never used Environment; those give null.
EnvironmentValues* existingValues(QObject* o) {
    return qobject_cast<EnvironmentValues*>(qmlAttachedPropertiesObject<Environment>(o, false));
}

// Depth first, an item's own values before those of its children. Items without values are still
// descended through, as something deeper may read from above.
void forEachBelow(QObject* o, const std::function<void(EnvironmentValues*)>& body) {
    QObjectList below;
    if (auto item = qobject_cast<QQuickItem*>(o)) {
        for (QQuickItem* child : item->childItems()) below.append(child);
    } else if (auto window = qobject_cast<QQuickWindow*>(o)) {
        below.append(window->contentItem());
    } else {
        below = o->children();
    }
    for (QObject* child : below) {
        // An attached object is a QObject child of its owner, so the children() branch can turn
        // one up; it is no place to descend into.
        if (!child || qobject_cast<EnvironmentValues*>(child)) continue;
        if (auto values = existingValues(child)) body(values);
        forEachBelow(child, body);
    }
}
}  // namespace

EnvironmentValues::EnvironmentValues(QObject* owner) : QObject(owner), owner_(owner) {
    watchAncestors();
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &EnvironmentValues::colorSchemeChanged);
}

// The member pointer picks the value, so one search serves every property. With surface set on
// both a window and a panel in it, an item in the panel reads the panel's.
template <typename T>
std::optional<T> EnvironmentValues::inherited(std::optional<T> Local::*field) const {
    if (local_.*field) return local_.*field;
    for (QObject* o = ancestorOf(owner_); o; o = ancestorOf(o))
        if (auto values = existingValues(o); values && values->local_.*field) return values->local_.*field;
    return std::nullopt;
}

int EnvironmentValues::currentArea() const { return inherited(&Local::currentArea).value_or(Areas::noArea); }
AreaThemeValue EnvironmentValues::areaTheme() const { return inherited(&Local::areaTheme).value_or(AreaThemeValue()); }
int EnvironmentValues::surface() const { return inherited(&Local::surface).value_or(SurfaceEnum::standardValue); }
// An orb set to null, or since destroyed, still counts as set: the search stops there and gives
// null, not an orb from farther up.
QObject* EnvironmentValues::floatingOrb() const {
    auto orb = inherited(&Local::floatingOrb);
    return orb ? orb->data() : nullptr;
}

int EnvironmentValues::colorScheme() const {
    return inherited(&Local::colorScheme).value_or(ColorSchemeEnum::noneValue);
}

bool EnvironmentValues::dark() const {
    int scheme = colorScheme();
    if (scheme == ColorSchemeEnum::noneValue) return AppearanceState::shared().dark();
    return scheme == ColorSchemeEnum::darkValue;
}

QVariantMap EnvironmentValues::colors() const {
    const Appearance a = dark() ? Appearance::dark : Appearance::light;
    auto c = [a](const DynamicColor& d) { return QVariant(toQColor(d.resolved(a))); };
    return {{"kivBackground", c(DynamicColor::kivBackground)},
            {"kivCard", c(DynamicColor::kivCard)},
            {"label", c(SystemColor::label)},
            {"secondaryLabel", c(SystemColor::secondaryLabel)},
            {"windowBackground", c(SystemColor::windowBackground)},
            {"controlBackground", c(SystemColor::controlBackground)},
            {"separator", c(SystemColor::separator)},
            {"systemRed", c(SystemColor::systemRed)}};
}

double EnvironmentValues::tabBarInset() const { return inherited(&Local::tabBarInset).value_or(0.0); }
bool EnvironmentValues::prominentRow() const { return inherited(&Local::prominentRow).value_or(false); }

void EnvironmentValues::setTabBarInset(double inset) {
    // Equal numbers are no change, so the content below is not told again.
    if (local_.tabBarInset == inset) return;
    local_.tabBarInset = inset;
    emit tabBarInsetChanged();
    announceBelow();
}

void EnvironmentValues::setProminentRow(bool prominent) {
    if (local_.prominentRow == prominent) return;
    local_.prominentRow = prominent;
    emit prominentRowChanged();
    announceBelow();
}

void EnvironmentValues::setColorScheme(int scheme) {
    // Storing none would hide an ancestor's scheme, so any number but light or dark clears the
    // local value and the item inherits again.
    if (scheme == ColorSchemeEnum::lightValue || scheme == ColorSchemeEnum::darkValue)
        local_.colorScheme = scheme;
    else
        local_.colorScheme.reset();
    if (local_.colorScheme)
        applyPalette(owner_, *local_.colorScheme == ColorSchemeEnum::darkValue ? Appearance::dark : Appearance::light);
    emit colorSchemeChanged();
    announceBelow();
}

// Both values are stored before either signal, so a handler of the first already reads the
// matching theme. A number that names no area stores noArea and the brand theme, which still
// override an ancestor's.
void EnvironmentValues::setArea(int a) {
    auto v = areaOf(a);
    local_.currentArea = v ? a : Areas::noArea;
    local_.areaTheme = AreaThemeValue(v ? area::theme(*v) : AreaTheme::brand);
    emit currentAreaChanged();
    emit areaThemeChanged();
    announceBelow();
}

void EnvironmentValues::setCurrentArea(int a) {
    local_.currentArea = areaOf(a) ? a : Areas::noArea;
    emit currentAreaChanged();
    announceBelow();
}

void EnvironmentValues::setAreaTheme(const AreaThemeValue& theme) {
    local_.areaTheme = theme;
    emit areaThemeChanged();
    announceBelow();
}

void EnvironmentValues::setSurface(int surface) {
    local_.surface = surface == SurfaceEnum::immersiveValue ? SurfaceEnum::immersiveValue : SurfaceEnum::standardValue;
    emit surfaceChanged();
    announceBelow();
}

void EnvironmentValues::setFloatingOrb(QObject* orb) {
    local_.floatingOrb = QPointer<QObject>(orb);
    emit floatingOrbChanged();
    announceBelow();
}

// Any ancestor may be re-parented, not only the owner: watch the whole chain and rebuild the
// watches when it changes.
void EnvironmentValues::watchAncestors() {
    // Old connections go first, or each rebuild would add a second watch and one move would
    // announce several times.
    for (const auto& c : watches_) disconnect(c);
    watches_.clear();
    // Starting at the owner gives even an unparented item one link to watch: once it is placed,
    // parentChanged fires and the rebuild takes in its new ancestors.
    for (QObject* o = owner_; o; o = ancestorOf(o)) {
        if (auto item = qobject_cast<QQuickItem*>(o)) {
            watches_.append(connect(item, &QQuickItem::parentChanged, this, [this] {
                watchAncestors();
                announceAll();
            }));
            watches_.append(connect(item, &QQuickItem::windowChanged, this, [this] {
                watchAncestors();
                announceAll();
            }));
        }
    }
}

void EnvironmentValues::announceAll() {
    emit currentAreaChanged();
    emit areaThemeChanged();
    emit surfaceChanged();
    emit floatingOrbChanged();
    emit colorSchemeChanged();
    emit tabBarInsetChanged();
    emit prominentRowChanged();
}

// The owner is left out, as its setter has already signalled for it.
void EnvironmentValues::announceBelow() {
    forEachBelow(owner_, [](EnvironmentValues* v) { v->announceAll(); });
}

}  // namespace kiv::qml
