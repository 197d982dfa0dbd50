// Placing the popover under or above its anchor.
#include "shell/popover_placement.h"

#include <algorithm>

namespace tidepool {

QPoint popoverOrigin(const QRect& anchor, const QSize& size, const QRect& screen) {
    const int centredX = anchor.left() + (anchor.width() - size.width()) / 2;
    const int x = std::max(screen.left(), std::min(centredX, screen.right() + 1 - size.width()));

    const int below = anchor.bottom() + 1;
    const int above = anchor.top() - size.height();
    int y = below;
    // The popup goes above only if it overflows below and fits above entirely; otherwise the clamp
    // that follows moves it up from below, possibly over the anchor.
    if (below + size.height() > screen.bottom() + 1 && above >= screen.top()) {
        y = above;
    }
    // The max comes last, so a popup taller than the screen keeps its top edge visible.
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace tidepool
