// Where the popover goes: next to the status item, against the bar it sits in, kept on screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tidepool {

// Where the desktop says the status item is.
struct ItemAnchor {
    enum class Kind {
        // The item's rectangle in screen coordinates, as a tray reports it.
        itemRect,
        // The point a host handed with a click: a screen point from most hosts, a point inside
        // the host's own widget from others.
        hostPoint,
        // No position at all, as when the panel is opened from a host's menu entry.
        none,
    };
    Kind kind = Kind::none;
    // The item (itemRect) or the host's point as a 1×1 rectangle (hostPoint).
    QRect rect;
};

// A screen's whole area and its work area; the strips between the two are the bars (panels,
// docks) the desktop reserves.
struct ScreenAreas {
    QRect geometry;
    QRect available;
};

enum class BarEdge { top, bottom, left, right };

// The bar whose strip holds `point`, if any.
std::optional<BarEdge> barEdgeAt(const QPoint& point, const ScreenAreas& screen);

// The edge where trays sit: the top bar when there is one, else the bottom, right or left one;
// the top when the desktop reserves no strip at all.
BarEdge trayEdge(const ScreenAreas& screen);

// Whether a host's point can be trusted as a screen position: it lies in a bar's strip, or in
// the work area within a few pixels of a bar (hosts that hand the point where a popup should
// start). A point elsewhere, (0,0), or any point on a screen without bars is taken for one
// relative to the host's widget.
bool isScreenPoint(const QPoint& point, const ScreenAreas& screen);

// The top-left corner for a popup of `size`:
// - next to a known item or a screen point: centred under it, or above it when there is no
//   room below, or beside it in a left or right bar;
// - with no usable position: against the bar the pointer is on, centred on the pointer, or,
//   when the pointer is in no bar (or unknown), at the work area's corner on the tray's edge
//   (top-right under a top bar, bottom-right above a bottom bar, bottom corner beside a side
//   bar, top-right without bars).
// Always inside the work area where the popup fits in it.
QPoint popoverOrigin(const ItemAnchor& anchor, const std::optional<QPoint>& pointer,
                     const QSize& size, const ScreenAreas& screen);

} // namespace tidepool
