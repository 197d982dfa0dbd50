// The popover's window kind per platform plugin and desktop.
#include "shell/popover_window_kind.h"

#include <QStringList>

namespace tidepool {

PopoverWindowKind popoverWindowKindFor(const QString& platformName, bool waylandSession,
                                       const QString& currentDesktop) {
    if (platformName.startsWith(QStringLiteral("wayland"), Qt::CaseInsensitive)) {
        return PopoverWindowKind::focusWindow;
    }
    // Plain X11 sessions end here, and so does every platform plugin other than xcb and the
    // Wayland ones.
    if (platformName != QStringLiteral("xcb") || !waylandSession) {
        return PopoverWindowKind::grabbingPopup;
    }
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'));
    // Entries are compared whole and without regard to case, so "Sway:wlroots" matches while a
    // longer name that merely contains "sway" does not.
    return desktops.contains(QStringLiteral("sway"), Qt::CaseInsensitive)
               ? PopoverWindowKind::unmanagedFocusWindow
               : PopoverWindowKind::focusWindow;
}

} // namespace tidepool
