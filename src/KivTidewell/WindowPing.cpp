/*
 * Finds the desktop's apps and tests whether they respond, as two independent steps over X. The
 * first walks the root window's client list and groups the qualifying windows by process; the
 * second takes such a list, pings the windows and strikes a process off at the first answer from
 * one of its windows. Atoms are looked up again in each step, since each has its own connection.
 * Without a display both return an empty result.
 */
#include "KivTidewell/WindowPing.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "PlatformKit/BundleInfo.h"
#include "PlatformKit/MainBundle.h"

namespace kiv {

namespace {

// Closes the connection on every return path. xcb_connect gives an object even when it fails, and
// that one must be disconnected too.
struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    ~Display() {
        if (connection) xcb_disconnect(connection);
    }
};

std::unique_ptr<Display> connect(const std::optional<std::string>& name) {
    auto display = std::make_unique<Display>();
    int screen = 0;
    display->connection = xcb_connect(name ? name->c_str() : nullptr, &screen);
    if (xcb_connection_has_error(display->connection)) return nullptr;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(display->connection));
    // xcb_connect reports the preferred screen's number, and the iterator steps that far. A list
    // shorter than the number runs out, and there is no root to use.
    for (int i = 0; roots.rem && i < screen; ++i) xcb_screen_next(&roots);
    if (!roots.rem) return nullptr;
    display->root = roots.data->root;
    return display;
}

// Creates the atom if the server does not have it yet, and waits for the reply, so each call is a
// round trip. A failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of 32-bit items (atoms, windows, cardinals); empty when absent or of another kind.
std::vector<std::uint32_t> items(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // The length counts 32-bit units, so at most 4096 items are read and a longer list is cut
    // there.
    auto cookie = xcb_get_property(c, 0, window, property, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes: 12 bytes make 3 items. They are copied out before the reply
    // is freed.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// WM_CLASS holds the instance and then the class, each ended by a zero.
std::string windowClass(xcb_connection_t* c, xcb_window_t window) {
    auto cookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 8) return {};
    const std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const auto end = value.find('\0');
    if (end == std::string::npos) return {};
    // For "xterm", zero, "XTerm", zero, the zeros are at 5 and 11, so 5 characters are taken from
    // 6. If the second zero is missing, the count is huge and substr stops at the end.
    return value.substr(end + 1, value.find('\0', end + 1) - end - 1);
}

bool contains(const std::vector<std::uint32_t>& list, xcb_atom_t item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The app bundle's name when the program lies in one.
std::string bundleName(std::int32_t pid) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    // readlink adds no terminator and cuts a long path silently, so a full buffer counts as cut. A
    // process that has gone or may not be read also gives no name.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return {};
    const std::string bundle = platform::bundlePath(std::string_view(target, static_cast<std::size_t>(n)));
    if (platform::pathExtension(bundle) != "app") return {};
    if (auto info = platform::readBundleInfo(bundle); info && !info->name.empty()) return info->name;
    const std::string folder = bundle.substr(bundle.rfind('/') + 1);
    // Drops the four characters of ".app": "Foo.app" becomes "Foo".
    return folder.substr(0, folder.size() - 4);
}

}  // namespace

std::vector<PingedApp> WindowPing::regularApps(std::int32_t ownPid, const std::optional<std::string>& name) {
    std::vector<PingedApp> apps;
    auto display = connect(name);
    if (!display) return apps;
    xcb_connection_t* c = display->connection;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST"), protocols = atom(c, "WM_PROTOCOLS"),
                     ping = atom(c, "_NET_WM_PING"), type = atom(c, "_NET_WM_WINDOW_TYPE"),
                     normal = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL"), state = atom(c, "_NET_WM_STATE"),
                     skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), pidAtom = atom(c, "_NET_WM_PID");
    // Holds positions in apps rather than pointers, because push_back may move the entries.
    std::map<std::int32_t, std::size_t> byPid;
    std::map<std::int32_t, std::string> classes;
    for (const xcb_window_t window : items(c, display->root, clientList, XCB_ATOM_WINDOW)) {
        // A window that does not offer the ping would never answer and would look hung.
        if (!contains(items(c, window, protocols, XCB_ATOM_ATOM), ping)) continue;
        // A window that names no type is a normal one.
        const auto types = items(c, window, type, XCB_ATOM_ATOM);
        if (!types.empty() && types.front() != normal) continue;
        if (contains(items(c, window, state, XCB_ATOM_ATOM), skipTaskbar)) continue;
        const auto pids = items(c, window, pidAtom, XCB_ATOM_CARDINAL);
        if (pids.empty()) continue;
        const auto pid = static_cast<std::int32_t>(pids.front());
        // A pid beyond the signed range turns negative in the cast and is dropped here with zero.
        if (pid == ownPid || pid <= 0) continue;
        // The size before the push is the position the new entry will take. Pids 40, 52, 40 give
        // positions 0, 1, 0, so the third window joins the first app.
        auto [at, added] = byPid.try_emplace(pid, apps.size());
        if (added) apps.push_back({pid, {}, {}});
        apps[at->second].windows.push_back(window);
        // The first window with a class names the process; later ones are not asked.
        if (classes[pid].empty()) classes[pid] = windowClass(c, window);
    }
    for (auto& app : apps) {
        app.name = bundleName(app.pid);
        if (app.name.empty()) app.name = classes[app.pid];
    }
    return apps;
}

std::set<std::int32_t> WindowPing::unanswered(const std::vector<PingedApp>& apps, int waitMilliseconds,
                                              const std::optional<std::string>& name) {
    std::set<std::int32_t> silent;
    std::map<xcb_window_t, std::int32_t> owners;
    for (const auto& app : apps) {
        // Every app starts as silent and is removed by an answer. One listed without windows is
        // sent nothing and so stays in the result.
        silent.insert(app.pid);
        for (const auto w : app.windows) owners[w] = app.pid;
    }
    auto display = connect(name);
    // Nothing can be asked, so nothing is known to hang.
    if (!display || silent.empty()) return {};
    xcb_connection_t* c = display->connection;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
    // Answers come as messages to the root window, seen by whoever selects its substructure.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the pings go out, so an early answer is not missed.
    xcb_change_window_attributes(c, display->root, XCB_CW_EVENT_MASK, &mask);
    for (const auto& [window, pid] : owners) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = XCB_CURRENT_TIME;
        // The answer comes back addressed to the root, so this field is what tells which window it
        // is for.
        message.data.data32[2] = window;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    // xcb buffers requests; without the flush the pings could sit unsent through the wait.
    xcb_flush(c);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (!silent.empty()) {
        // The queue is emptied before sleeping: events xcb has already read from the socket would
        // not wake poll().
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event made by another client's send, as the answers are. Type
            // 33 arrives as 161, and the mask gives 33 again.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (m->type == protocols && m->format == 32 && m->data.data32[0] == ping)
                    if (auto owner = owners.find(m->data.data32[2]); owner != owners.end()) silent.erase(owner->second);
            }
            std::free(event);
        }
        // A display gone away answers for nobody.
        if (xcb_connection_has_error(c)) return {};
        if (silent.empty()) break;
        // Rounded down, so less than a millisecond left ends the wait. A wait of 0 still reads
        // once what has already arrived.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // The result of poll() is not needed: after data, a timeout or a signal, the loop reads
        // the queue and the clock again.
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    return silent;
}

}  // namespace kiv
