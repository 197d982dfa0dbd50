// Placing the popover and the menu next to the status item on the screen that holds it.
#pragma once

#include "shell/platform/session_facts.h"
#include "shell/popover/popover_placement.h"

#include <QMenu>
#include <QPoint>
#include <QSize>

#include <memory>

namespace tidepool {

// popoverOrigin on the screen that holds the anchor, else the one under the pointer, else the
// primary screen, with the pointer's position where the platform knows it (X11 outside a
// Wayland session). In a sway session a host's point counts as no position, and sway's work
// area stands for the screen's when Qt knows none.
QPoint popoverOriginOnScreen(const ItemAnchor& anchor, const QSize& size,
                             const SessionFacts& session);

// Shows `menu` where popoverOriginOnScreen puts it; it deletes itself when it closes.
void popUpMenu(std::unique_ptr<QMenu> menu, const ItemAnchor& anchor, const SessionFacts& session);

} // namespace tidepool
