// What a click on the status item does, and what a left click does to the popover.
#pragma once

#include "shell/status_item.h"

namespace tidepool {

enum class ClickAction { showContextMenu, togglePopover };

// The right button opens the menu; every other button toggles the popover.
ClickAction clickActionFor(StatusItemButton button);

enum class PopoverToggle { close, showAndActivate };

// A shown popover closes; a hidden one is shown and given the keyboard.
PopoverToggle popoverToggleFor(bool popoverShown);

// Whether a press outside the shown popover, which closes it, should then also act on the item
// (`pressOnItem`) or on whatever else it landed on. A press on the item that would toggle the
// popover has done its toggling by closing it, so it must not open the popover again; a right
// press on the item goes on to open the menu.
bool closingPressReachesItem(StatusItemButton button, bool pressOnItem);

} // namespace tidepool
