// The X11 requests, over Qt's own xcb connection.
#include "shell/platform/x11.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace tidepool::x11 {
namespace {

// Each public call fetches Qt's connection afresh and, off X11, returns at once with false,
// nothing or no effect. The connection stays Qt's and is not closed here, while xcb's replies are
// heap blocks that the caller must free. Calls that need an answer block for a round trip to the
// server.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Blocks for one round trip. With onlyIfExists a name unknown to the server gives XCB_ATOM_NONE,
// otherwise the server creates the atom; a failed request also gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                              static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

bool compositorRunning() {
    xcb_connection_t* x = connection();
    if (x == nullptr) {
        return false;
    }
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const xcb_atom_t selection = internAtom(x, "_NET_WM_CM_S0", true);
    // An atom that does not exist cannot name an owned selection, so the second round trip is
    // spared.
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
    // A reply also comes when nobody owns the selection, with XCB_NONE as the owner.
    const bool owned = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

void keepOutOfTaskbars(WId window) {
    xcb_connection_t* x = connection();
    if (x == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_atom_t state = internAtom(x, "_NET_WM_STATE", false);
    const std::array<xcb_atom_t, 2> skips{internAtom(x, "_NET_WM_STATE_SKIP_TASKBAR", false),
                                          internAtom(x, "_NET_WM_STATE_SKIP_PAGER", false)};

    // A request to the window manager, which keeps a mapped window's state...
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = state;
    request.data.data32[0] = 1; // _NET_WM_STATE_ADD
    request.data.data32[1] = skips[0];
    request.data.data32[2] = skips[1];
    request.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Goes to the root window with the substructure masks, because that is where a window manager
    // listens for such requests.
    xcb_send_event(x, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));

    // ...and the property itself for when none runs.
    xcb_get_property_reply_t* current =
        xcb_get_property_reply(x, xcb_get_property(x, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    const auto* atoms = current != nullptr && current->format == 32
                            ? static_cast<const xcb_atom_t*>(xcb_get_property_value(current))
                            : nullptr;
    // The length is in bytes, so 8 bytes are two atoms. A missing property leaves a count of 0,
    // and both atoms are then appended.
    const int count = atoms != nullptr ? xcb_get_property_value_length(current) / 4 : 0;
    for (const xcb_atom_t skip : skips) {
        // Appending only what is absent keeps the window's other states and adds no duplicates on
        // repeated calls.
        if (std::find(atoms, atoms + count, skip) == atoms + count) {
            xcb_change_property(x, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
        }
    }
    // Freed only after the loop, since atoms points into this reply.
    std::free(current);
    // The appends wait for no reply, so without a flush they could sit in xcb's output buffer.
    xcb_flush(x);
}

void sync() {
    xcb_connection_t* x = connection();
    if (x == nullptr) {
        return;
    }
    // The focus itself is not wanted: the server handles a connection's requests in order, so this
    // reply proves the earlier ones are done.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
}

std::optional<std::chrono::milliseconds> idleTime() {
    xcb_connection_t* x = connection();
    if (x == nullptr) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (screen == nullptr) {
        return std::nullopt;
    }
    xcb_screensaver_query_info_reply_t* reply =
        xcb_screensaver_query_info_reply(x, xcb_screensaver_query_info(x, screen->root), nullptr);
    // No reply comes where the server lacks the extension or the query fails.
    if (reply == nullptr) {
        return std::nullopt;
    }
    const std::chrono::milliseconds idle(reply->ms_since_user_input);
    std::free(reply);
    return idle;
}

} // namespace tidepool::x11
