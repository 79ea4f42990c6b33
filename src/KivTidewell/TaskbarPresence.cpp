#include "TaskbarPresence.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstring>

namespace kiv::app {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

}  // namespace

TaskbarPresence::TaskbarPresence(QObject* parent) : QObject(parent), x11_(QGuiApplication::platformName() == "xcb") {
    if (x11_) qGuiApp->installEventFilter(this);
}

TaskbarPresence::~TaskbarPresence() {
    if (x11_) qGuiApp->removeEventFilter(this);
}

bool TaskbarPresence::counts(const QWindow* window) {
    if (!window || window->parent()) return false;
    const Qt::WindowType type = window->type();
    return type == Qt::Window || type == Qt::Dialog;
}

void TaskbarPresence::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    if (!x11_) return;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (counts(w) && w->handle()) mark(w);
}

std::vector<ApplicationPresence::Window> TaskbarPresence::windows() const {
    std::vector<Window> list;
    const QWindow* key = QGuiApplication::focusWindow();
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!counts(w)) continue;
        list.push_back({reinterpret_cast<std::uintptr_t>(w), w == key, w->isVisible(),
                        !w->flags().testFlag(Qt::WindowDoesNotAcceptFocus)});
    }
    return list;
}

void TaskbarPresence::bringForward(std::uintptr_t id) {
    // Only a window that is still there; it may have gone in the turn since.
    const auto all = QGuiApplication::topLevelWindows();
    auto found = std::find(all.begin(), all.end(), reinterpret_cast<QWindow*>(id));
    if (found == all.end()) return;
    (*found)->show();
    (*found)->raise();
    (*found)->requestActivate();
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        auto* w = qobject_cast<QWindow*>(watched);
        // A new window is regular already; only the other policy needs marking.
        if (counts(w) && policy_ == ActivationPolicy::accessory) mark(w);
    }
    return false;
}

void TaskbarPresence::mark(QWindow* window) const {
    xcb_connection_t* c = connection();
    if (!c) return;
    const bool skip = policy_ == ActivationPolicy::accessory;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t taskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t pager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Unmapped as the X server sees it (Qt's own visibility runs ahead of the map): the window
    // manager reads the property when it takes the window on.
    bool mapped = false;
    if (auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr)) {
        mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
    }
    if (!mapped) {
        std::vector<xcb_atom_t> atoms;
        if (auto reply = xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
            std::free(reply);
        }
        std::erase_if(atoms, [&](xcb_atom_t a) { return a == taskbar || a == pager; });
        if (skip) atoms.insert(atoms.end(), {taskbar, pager});
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                            atoms.data());
    }
    // The message too, even for a window that looked unmapped: a map still on its way to the
    // window manager would take the old state on and then keep it, and the message reaches the
    // manager after that map. A window it does not manage ignores it.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    message.data.data32[1] = taskbar;
    message.data.data32[2] = pager;
    message.data.data32[3] = 1;  // a normal application
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

}  // namespace kiv::app
