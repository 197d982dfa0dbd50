// The click dispatch and the toggle rule.
#include "shell/click_dispatch.h"

namespace tidepool {

// Stateless rules that turn a button or the popover's visibility into a decision, which the caller
// then carries out.
ClickAction clickActionFor(StatusItemButton button) {
    return button == StatusItemButton::right ? ClickAction::showContextMenu
                                             : ClickAction::togglePopover;
}

PopoverToggle popoverToggleFor(bool popoverShown) {
    return popoverShown ? PopoverToggle::close : PopoverToggle::showAndActivate;
}

bool closingPressReachesItem(StatusItemButton button, bool pressOnItem) {
    // Asks clickActionFor() instead of testing the button, so both rules change together.
    return !pressOnItem || clickActionFor(button) != ClickAction::togglePopover;
}

} // namespace tidepool
