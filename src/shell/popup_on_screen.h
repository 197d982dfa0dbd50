// Placing popups next to the status item on the screen that holds it.
#pragma once

#include "shell/popover_placement.h"

#include <QByteArray>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

namespace tidepool {

// popoverOrigin on the screen that holds the anchor, else the one under the pointer, else the
// primary screen, with the pointer's position where the platform knows it (X11 outside a
// Wayland session). In a sway session a host's point counts as no position.
QPoint popupOriginOnScreen(const ItemAnchor& anchor, const QSize& size);

// The work area of `screen` in sway's reply to GET_WORKSPACES (a JSON array): the rectangle of
// the workspace visible on that screen, which leaves out the bars. sway tells X11 clients
// nothing of its bars, so this is where Tidepool learns of them. Nothing when the reply holds no
// such workspace.
std::optional<QRect> swayWorkArea(const QByteArray& workspaces, const QRect& screen);

// Shows `menu` where popupOriginOnScreen puts it; it deletes itself when it closes.
void popUpMenu(std::unique_ptr<QMenu> menu, const ItemAnchor& anchor);

} // namespace tidepool
