// Placing popups next to the status item on the screen that holds it.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

namespace tidepool {

// popoverOrigin on the screen that holds the anchor's centre, or the primary screen.
QPoint popupOriginOnScreen(const QRect& anchor, const QSize& size);

// Shows `menu` next to `anchor`, or at the pointer when there is none; it deletes itself when
// it closes.
void popUpMenu(std::unique_ptr<QMenu> menu, const std::optional<QRect>& anchor);

} // namespace tidepool
