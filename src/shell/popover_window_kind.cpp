// The popover's window kind per platform plugin.
#include "shell/popover_window_kind.h"

namespace tidepool {

PopoverWindowKind popoverWindowKindFor(const QString& platformName) {
    return platformName.startsWith(QStringLiteral("wayland"), Qt::CaseInsensitive)
               ? PopoverWindowKind::focusWindow
               : PopoverWindowKind::grabbingPopup;
}

} // namespace tidepool
