// Which kind of window the popover can be on a given Qt platform.
#pragma once

#include <QString>

namespace tidepool {

enum class PopoverWindowKind {
    // A grabbing Qt::Popup: closes on any click outside, with or without a window manager.
    grabbingPopup,
    // A frameless tool window that closes when it loses the focus. Wayland refuses a grabbing
    // popup that has no parent window, and the tray entry gives the popover none.
    focusWindow,
};

PopoverWindowKind popoverWindowKindFor(const QString& platformName);

} // namespace tidepool
