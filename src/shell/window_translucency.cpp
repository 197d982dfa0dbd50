/*
 * Decides whether windows may be translucent from the platform name and, on X11, from whether a
 * compositing manager owns its selection. translucentWindowsPossible() gathers both facts and
 * translucencyAllowed() judges them, so the rule itself needs no display.
 */
#include "shell/window_translucency.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tidepool {

namespace {

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool x11CompositorRunning() {
    // Null when the application does not run on Qt's X11 platform.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_WM_CM_S0";
    // The argument 1 asks for an existing atom only. If no client has ever interned the name, the
    // answer is XCB_ATOM_NONE and nothing can own the selection.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_NONE;
    // Replies belong to the caller, and freeing a null one is harmless.
    std::free(owner);
    return owned;
}

} // namespace

bool translucencyAllowed(const QString& platformName, bool x11CompositorRunning) {
    if (platformName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive)) {
        return true;
    }
    return platformName == QLatin1String("xcb") && x11CompositorRunning;
}

bool translucentWindowsPossible() {
    const QString platform = QGuiApplication::platformName();
    // The && keeps the X server from being asked on other platforms.
    return translucencyAllowed(platform,
                               platform == QLatin1String("xcb") && x11CompositorRunning());
}

} // namespace tidepool
