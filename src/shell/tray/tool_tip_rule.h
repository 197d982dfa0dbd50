// What the status item's tooltip shows while the panel is open.
#pragma once

#include <QString>

namespace tidepool {

// Nothing while the panel is open, `toolTip` otherwise: hosts draw their tooltip over whatever
// lies under it, the panel included, and keep it there while the pointer rests on the item.
QString shownToolTip(const QString& toolTip, bool panelOpen);

} // namespace tidepool
