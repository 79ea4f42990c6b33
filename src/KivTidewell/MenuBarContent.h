// The menu-bar extra's content as the app fills it: the panel's eight actions, each a call into
// the object graph, and its Full Disk Access test. Plain C++, main thread.
#pragma once

#include <functional>
#include <memory>

#include "KivTidewell/AppEnvironment.h"
#include "MenuFeature/MenuActions.h"

namespace kiv {

namespace MenuBarContent {

// `openWindow` is the opener the content stores into the graph before it opens a window;
// `quit` ends the app. The actions hold the graph weakly: after it has gone they do nothing.
MenuActions actions(const std::shared_ptr<AppEnvironment>& environment, AppEnvironment::WindowOpener openWindow,
                    std::function<void()> quit);
// The landed probe, asked afresh at every call.
std::function<bool()> hasFullDiskAccess(const AppEnvironment& environment);

}  // namespace MenuBarContent

}  // namespace kiv
