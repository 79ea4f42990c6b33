// A small X client for the ping probe's tests: it opens `count` windows of class `klass` as `kind`
// says (normal, dialog, skip: left out of the taskbar, noping: without the ping), prints each
// window's id on a line, and answers every ping until its display goes.
// Use: kiv-ping-client CLASS KIND [COUNT]
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}
void setAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, const std::vector<xcb_atom_t>& values) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(values.size()),
                        values.data());
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string klass = argv[1], kind = argv[2];
    const int count = argc > 3 ? std::atoi(argv[3]) : 1;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING"),
                     remove = atom(c, "WM_DELETE_WINDOW");
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const std::string wmClass = "kiv-ping-client" + std::string(1, '\0') + klass + std::string(1, '\0');
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        setAtoms(c, w, protocols, kind == "noping" ? std::vector<xcb_atom_t>{remove} : std::vector<xcb_atom_t>{remove, ping});
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        setAtoms(c, w, atom(c, "_NET_WM_WINDOW_TYPE"),
                 {atom(c, kind == "dialog" ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL")});
        if (kind == "skip") setAtoms(c, w, atom(c, "_NET_WM_STATE"), {atom(c, "_NET_WM_STATE_SKIP_TASKBAR")});
        xcb_map_window(c, w);
        std::printf("%u\n", w);
    }
    xcb_flush(c);
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto message = *reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message.type == protocols && message.data.data32[0] == ping) {
                // The answer goes back to the root window, as a window manager expects it.
                message.response_type = XCB_CLIENT_MESSAGE;
                message.window = screen->root;
                xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&message));
                xcb_flush(c);
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
