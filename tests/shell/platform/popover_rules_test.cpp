// The popover's per-desktop rules over one table of sessions: the window kind, the catching of
// outside clicks and translucency.
#include "shell/platform/popover_rules.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(PopoverRules, EachSessionGetsItsWindowKindOutsideClicksAndTranslucency) {
    using Kind = PopoverWindowKind;
    const struct {
        const char* platform;
        bool waylandSession;
        const char* desktop;
        bool x11Compositor;
        Kind kind;
        bool catchesClicks;
        bool translucent;
    } cases[] = {
        // A plain X server: a grabbing popup, translucent only over a compositor.
        {"xcb", false, "XFCE", false, Kind::grabbingPopup, false, false},
        {"xcb", false, "XFCE", true, Kind::grabbingPopup, false, true},
        {"xcb", false, "sway", false, Kind::grabbingPopup, false, false},
        {"xcb", false, "GNOME", false, Kind::grabbingPopup, false, false},
        // Neither X11 nor Wayland: nothing composites that Tidepool knows of.
        {"offscreen", false, "", false, Kind::grabbingPopup, false, false},
        {"offscreen", true, "GNOME", true, Kind::grabbingPopup, false, false},
        {"minimal", false, "", false, Kind::grabbingPopup, false, false},
        // XWayland: a focus window; GNOME's catches clicks outside it, sway's is placed by sway.
        {"xcb", true, "GNOME", true, Kind::focusWindow, true, true},
        {"xcb", true, "ubuntu:GNOME", false, Kind::focusWindow, true, false},
        {"xcb", true, "gnome", false, Kind::focusWindow, true, false},
        {"xcb", true, "GNOME-Flashback", false, Kind::focusWindow, false, false},
        {"xcb", true, "KDE", true, Kind::focusWindow, false, true},
        {"xcb", true, "", false, Kind::focusWindow, false, false},
        {"xcb", true, "sway", false, Kind::swayPlacedFocusWindow, false, false},
        {"xcb", true, "Sway:wlroots", false, Kind::swayPlacedFocusWindow, false, false},
        {"xcb", true, "swayfx", false, Kind::focusWindow, false, false},
        // Wayland itself: a focus window, always composited.
        {"wayland", true, "sway", false, Kind::focusWindow, false, true},
        {"wayland", true, "GNOME", false, Kind::focusWindow, false, true},
        {"wayland-egl", true, "GNOME", false, Kind::focusWindow, false, true},
        {"Wayland", false, "", false, Kind::focusWindow, false, true},
    };
    for (const auto& c : cases) {
        SessionFacts session;
        session.platform = QString::fromLatin1(c.platform);
        session.waylandSession = c.waylandSession;
        session.currentDesktop = QString::fromLatin1(c.desktop);
        session.compositorRunning = c.x11Compositor;
        const auto where = testing::Message()
                           << c.platform << " wayland " << c.waylandSession << " " << c.desktop
                           << " compositor " << c.x11Compositor;
        EXPECT_EQ(popoverWindowKindFor(session), c.kind) << where;
        EXPECT_EQ(catchesOutsideClicks(session), c.catchesClicks) << where;
        EXPECT_EQ(translucencyAllowed(session), c.translucent) << where;
    }
}

} // namespace
} // namespace tidepool
