// The popover's per-desktop rules.
#include "shell/platform/popover_rules.h"

#include <QStringList>

namespace tidepool {

// Derives the popover's window kind, click catching and translucency from the session facts alone.
// The order of the tests matters: a native Wayland plugin is settled first, then everything that
// is not XWayland, so the desktop's name is looked at only for an X11 client in a Wayland session.
PopoverWindowKind popoverWindowKindFor(const SessionFacts& session) {
    if (session.platform.startsWith(QStringLiteral("wayland"), Qt::CaseInsensitive)) {
        return PopoverWindowKind::focusWindow;
    }
    if (session.platform != QStringLiteral("xcb") || !session.waylandSession) {
        return PopoverWindowKind::grabbingPopup;
    }
    const QStringList desktops = session.currentDesktop.split(QLatin1Char(':'));
    return desktops.contains(QStringLiteral("sway"), Qt::CaseInsensitive)
               ? PopoverWindowKind::swayPlacedFocusWindow
               : PopoverWindowKind::focusWindow;
}

bool catchesOutsideClicks(const SessionFacts& session) {
    // A focusWindow on xcb can only mean XWayland, because plain X11 gets the grabbing popup. A
    // desktop list naming sway is ruled out here too, as its kind differs.
    return popoverWindowKindFor(session) == PopoverWindowKind::focusWindow &&
           session.platform == QStringLiteral("xcb") &&
           session.currentDesktop.split(QLatin1Char(':'))
               .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

bool translucencyAllowed(const SessionFacts& session) {
    // The prefix also takes in plugin names such as "wayland-egl".
    if (session.platform.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive)) {
        return true;
    }
    // A running compositor counts only on xcb; other plugins get no translucency whatever it says.
    return session.platform == QLatin1String("xcb") && session.compositorRunning;
}

} // namespace tidepool
