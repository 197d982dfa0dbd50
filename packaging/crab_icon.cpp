// Drawing the crab into icon squares.
#include "crab_icon.h"

#include "shell/crab/crab_frames.h"
#include "shell/crab/crab_image.h"
#include "shell/crab/crab_qimage.h"

#include <QPainter>

#include <algorithm>

namespace tidepool {

QImage crabIconImage(int size) {
    if (size < 1) {
        return {};
    }
    const SpritePattern& pattern = crabRelaxedFrames[0];
    const int columns = static_cast<int>(QString::fromStdString(pattern[0]).size());
    // Both steps round down: at size 48 the limit is 43 pixels, so a pattern of, say, 14 columns
    // gets 3 pixels a cell and is 42 wide.
    const int cellPixels = std::max(1, static_cast<int>(size * 0.9) / columns);
    QImage crab = crabQImage(pattern, cellPixels / CRAB_CELL_POINTS);
    // With another ratio drawImage would scale the crab, and the offsets below, taken from its
    // pixel size, would not centre it.
    crab.setDevicePixelRatio(1.0);

    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage((size - crab.width()) / 2, (size - crab.height()) / 2, crab);
    painter.end();
    return icon;
}

} // namespace tidepool
