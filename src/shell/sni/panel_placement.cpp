// Placing the panel near a host's click point and inside the screen.
#include "shell/sni/panel_placement.h"

#include <algorithm>

namespace tidepool {

namespace {

// Places a panel by pulling the anchor into the screen, choosing the side below or above it, and
// clamping the corner. The clamp returns `low` for an inverted range, which std::clamp doesn't
// allow and an oversized panel produces.
int clampInto(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}

} // namespace

QPoint panelOriginNear(QPoint anchor, QSize panel, QRect screen) {
    const QPoint point(clampInto(anchor.x(), screen.left(), screen.right()),
                       clampInto(anchor.y(), screen.top(), screen.bottom()));
    const int x = point.x() - panel.width() / 2;
    // QRect::bottom() is the last row inside, hence the + 1. With rows 0 to 1079, a 400-high panel
    // at y 700 would end at 1100, past 1080, so it goes above, at 300.
    const bool fitsBelow = point.y() + panel.height() <= screen.bottom() + 1;
    const int y = fitsBelow ? point.y() : point.y() - panel.height();
    return {clampInto(x, screen.left(), screen.right() + 1 - panel.width()),
            clampInto(y, screen.top(), screen.bottom() + 1 - panel.height())};
}

} // namespace tidepool
