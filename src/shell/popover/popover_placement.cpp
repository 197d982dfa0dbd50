// Placing the popover next to its anchor, against a bar, or in the work area's corner.
#include "shell/popover/popover_placement.h"

#include <algorithm>

namespace tidepool {
namespace {

// How far inside the work area a host's point may lie and still count as next to a bar: hosts
// that hand the place where a popup should start give the work area's first row or column.
constexpr int NEAR_BAR = 8;

// `start` moved so that `length` fits in [low, low + extent), or `low` when it cannot fit.
int keptWithin(int start, int length, int low, int extent) {
    // The upper limit is applied first and the lower one last, so `low` wins when both can't hold.
    // With low 0, extent 1000 and length 290, a start of 900 becomes 710; with length 1200 the
    // upper limit is -200 and the result is 0.
    return std::max(low, std::min(start, low + extent - length));
}

QPoint keptInside(const QPoint& origin, const QSize& size, const QRect& area) {
    return {keptWithin(origin.x(), size.width(), area.left(), area.width()),
            keptWithin(origin.y(), size.height(), area.top(), area.height())};
}

// The centre of the anchor decides the side: in a left or right bar the popup goes beside it, and
// in any other place, a bar or not, below or above it.
QPoint nextTo(const QRect& anchor, const QSize& size, const ScreenAreas& screen) {
    const QRect& area = screen.available;
    const std::optional<BarEdge> bar = barEdgeAt(anchor.center(), screen);
    if (bar == BarEdge::left || bar == BarEdge::right) {
        // QRect::right() is the last column inside the rectangle, so the +1 gives the first free
        // one: an anchor at left 0 with width 40 has right() 39 and the popup starts at 40. On the
        // other side, subtracting the popup's width makes its last column touch the anchor.
        const int x = *bar == BarEdge::left ? anchor.right() + 1 : anchor.left() - size.width();
        const int y = anchor.top() + (anchor.height() - size.height()) / 2;
        return keptInside({x, y}, size, area);
    }
    const int x = anchor.left() + (anchor.width() - size.width()) / 2;
    const int below = anchor.bottom() + 1;
    const int above = anchor.top() - size.height();
    // Both sides are the first row past an end. With the area's bottom() at 1039, a popup of
    // height 40 starting at 1000 gives 1040 <= 1040 and still fits.
    const bool roomBelow = below + size.height() <= area.bottom() + 1;
    // Above is taken only when the whole popup fits there. With room on neither side it stays
    // below, and keptInside then pushes it up, where it may cover the anchor.
    const int y = !roomBelow && above >= area.top() ? above : below;
    return keptInside({x, y}, size, area);
}

QPoint againstBar(BarEdge bar, const QPoint& pointer, const QSize& size, const QRect& area) {
    const int centredX = pointer.x() - size.width() / 2;
    const int centredY = pointer.y() - size.height() / 2;
    switch (bar) {
    case BarEdge::top:
        return keptInside({centredX, area.top()}, size, area);
    case BarEdge::bottom:
        return keptInside({centredX, area.bottom() + 1 - size.height()}, size, area);
    case BarEdge::left:
        return keptInside({area.left(), centredY}, size, area);
    case BarEdge::right:
        return keptInside({area.right() + 1 - size.width(), centredY}, size, area);
    }
    return area.topLeft();
}

QPoint trayCorner(BarEdge bar, const QSize& size, const QRect& area) {
    const int right = area.right() + 1 - size.width();
    const int bottom = area.bottom() + 1 - size.height();
    switch (bar) {
    case BarEdge::top:
        return keptInside({right, area.top()}, size, area);
    case BarEdge::bottom:
    case BarEdge::right:
        return keptInside({right, bottom}, size, area);
    case BarEdge::left:
        return keptInside({area.left(), bottom}, size, area);
    }
    return area.topLeft();
}

} // namespace

std::optional<BarEdge> barEdgeAt(const QPoint& point, const ScreenAreas& screen) {
    const QRect& area = screen.available;
    // Past this check the point lies beyond at least one side of the work area, which is why the
    // last return can tell left from right with a single comparison.
    if (!screen.geometry.contains(point) || area.contains(point)) {
        return std::nullopt;
    }
    // A top or bottom bar spans the screen's width; a dock beside the work area starts under it.
    if (point.y() < area.top()) {
        return BarEdge::top;
    }
    if (point.y() > area.bottom()) {
        return BarEdge::bottom;
    }
    return point.x() < area.left() ? BarEdge::left : BarEdge::right;
}

BarEdge trayEdge(const ScreenAreas& screen) {
    const QRect& whole = screen.geometry;
    const QRect& area = screen.available;
    if (area.top() > whole.top()) {
        return BarEdge::top;
    }
    if (area.bottom() < whole.bottom()) {
        return BarEdge::bottom;
    }
    if (area.right() < whole.right()) {
        return BarEdge::right;
    }
    if (area.left() > whole.left()) {
        return BarEdge::left;
    }
    return BarEdge::top;
}

bool isScreenPoint(const QPoint& point, const ScreenAreas& screen) {
    // The null check has to come before barEdgeAt, which would report (0,0) as lying in a top bar.
    if (point.isNull() || !screen.geometry.contains(point)) {
        return false;
    }
    if (barEdgeAt(point, screen)) {
        return true;
    }
    const QRect& whole = screen.geometry;
    const QRect& area = screen.available;
    // The point is inside the work area here, so no difference is negative. Each test also needs a
    // strip on its own side: under a top bar of 32 rows, y 39 passes (7 < 8) and y 40 does not.
    return (area.top() > whole.top() && point.y() - area.top() < NEAR_BAR) ||
           (area.bottom() < whole.bottom() && area.bottom() - point.y() < NEAR_BAR) ||
           (area.left() > whole.left() && point.x() - area.left() < NEAR_BAR) ||
           (area.right() < whole.right() && area.right() - point.x() < NEAR_BAR);
}

QPoint popoverOrigin(const ItemAnchor& anchor, const std::optional<QPoint>& pointer,
                     const QSize& size, const ScreenAreas& screen) {
    // An item's rectangle is used as it is; only a host's point has to pass isScreenPoint first.
    const bool placed =
        anchor.kind == ItemAnchor::Kind::itemRect || (anchor.kind == ItemAnchor::Kind::hostPoint &&
                                                      isScreenPoint(anchor.rect.topLeft(), screen));
    if (placed) {
        return nextTo(anchor.rect, size, screen);
    }
    if (pointer) {
        // Only a pointer in the strip itself counts, without the NEAR_BAR margin; one just inside
        // the work area leads to the tray corner.
        if (const std::optional<BarEdge> bar = barEdgeAt(*pointer, screen)) {
            return againstBar(*bar, *pointer, size, screen.available);
        }
    }
    return trayCorner(trayEdge(screen), size, screen.available);
}

} // namespace tidepool
