// What each desktop needs of the popover's window: its kind, whether it catches clicks outside
// itself, whether it may be translucent.
#pragma once

#include "shell/platform/session_facts.h"

namespace tidepool {

enum class PopoverWindowKind {
    // A grabbing Qt::Popup: closes on any click outside, with or without a window manager.
    grabbingPopup,
    // A frameless tool window that closes when it loses the focus, kept out of task bars and
    // pagers. Wayland refuses a grabbing popup that has no parent window, and the tray entry
    // gives the popover none; under XWayland an X11 grab sees no click on the compositor's own
    // surfaces (the desktop, the shell's bars), so a grabbing popup there never closes.
    focusWindow,
    // The same window, put in place by sway over its IPC: sway centres every floating X11 window
    // whatever position it asks for, and a window outside its control never gets the focus from
    // it (its X window manager takes back the focus such a window takes itself, so the window
    // would close as soon as it opens).
    swayPlacedFocusWindow,
};

// The popover's window kind for the session's platform plugin and desktop.
PopoverWindowKind popoverWindowKindFor(const SessionFacts& session);

// Whether a click outside the popover must be caught by windows of its own (see
// OutsideClickCatcher): on GNOME under XWayland, where a click on the empty desktop changes no
// focus.
bool catchesOutsideClicks(const SessionFacts& session);

// Whether the popover can have a translucent background: Wayland always composites; on X11 only
// a running compositing manager blends a window with what lies beneath (without one a
// translucent window shows black); elsewhere it is not known.
bool translucencyAllowed(const SessionFacts& session);

} // namespace tidepool
