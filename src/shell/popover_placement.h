// Where the popover goes: under the status item, kept on screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tidepool {

// The top-left corner for a popup of `size` next to `anchor` on a screen whose usable area is
// `screen`: centred under the anchor when it fits below, otherwise above it, and moved inside
// the screen where it would cross an edge.
QPoint popoverOrigin(const QRect& anchor, const QSize& size, const QRect& screen);

} // namespace tidepool
