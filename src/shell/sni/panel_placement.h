// Where the panel goes when a host reports the point it was clicked at.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tidepool {

// The top-left corner of a panel of `panel` size centred on `anchor` horizontally, below it when
// it fits under the anchor inside `screen`, otherwise above it, then moved as little as needed to
// lie inside `screen` (its top-left corner when the panel is larger than the screen). An anchor
// outside the screen, as hosts that report widget-relative points give, is taken to the nearest
// point of the screen first.
QPoint panelOriginNear(QPoint anchor, QSize panel, QRect screen);

} // namespace tidepool
