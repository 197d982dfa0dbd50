// Which kind of window the popover is on a given Qt platform and desktop.
#pragma once

#include <QString>

namespace tidepool {

enum class PopoverWindowKind {
    // A grabbing Qt::Popup: closes on any click outside, with or without a window manager.
    grabbingPopup,
    // A frameless tool window that closes when it loses the focus, kept out of task bars and
    // pagers. Wayland refuses a grabbing popup that has no parent window, and the tray entry
    // gives the popover none; under XWayland an X11 grab sees no click on the compositor's own
    // surfaces (the desktop, the shell's bars), so a grabbing popup there never closes.
    focusWindow,
    // The same window outside the window manager's control, for compositors that centre every
    // managed X11 window whatever position it asks for (sway) but give an unmanaged one the
    // focus and leave it where it is.
    unmanagedFocusWindow,
};

// `waylandSession`: the session is a Wayland one, so on "xcb" the X server is its XWayland;
// `currentDesktop`: XDG_CURRENT_DESKTOP, a colon-separated list of names.
PopoverWindowKind popoverWindowKindFor(const QString& platformName, bool waylandSession,
                                       const QString& currentDesktop);

} // namespace tidepool
