// The visible items of a window as --tree writes them: every shown item with an effective
// opacity above zero, in paint order (an item's children below zero z first, then the item, then
// its other children), as {"items":[{"name","x","y","width","height","opacity","enabled",
// "text","accessible"}]}. x and y are window coordinates of the item's scaled frame, opacity the
// product of its own and its ancestors'; "text" is there for text items only, "accessible" only
// where an accessible name was set.
#pragma once

#include <nlohmann/json.hpp>

class QQuickWindow;

namespace kiv::app {

nlohmann::json itemTree(QQuickWindow* window);

}  // namespace kiv::app
