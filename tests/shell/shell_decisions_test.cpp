// The shell's pure decisions: presses that close the popover, placement, the popover's window
// kind and the menu's entries.
#include "shell/click_dispatch.h"
#include "shell/context_menu.h"
#include "shell/popover_host.h"
#include "shell/popover_placement.h"
#include "shell/tray_icon_status_item.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>

namespace tidepool {
namespace {

// Most tests here are tables: each row gives the input of one decision function and the result it
// must return, and the loop prints the row's data when it fails. The placement tests share the
// screen layouts and the panel size defined further down, so changing one of those constants
// shifts the expected origins of many rows. The session tests fill in a SessionFacts by hand
// instead of asking the desktop, so they give the same result in any session. The last two tests
// build the real context menu and run its commands through a callback that only records them.
TEST(ClosingPress, OnlyATogglingPressOnTheItemIsKeptFromIt) {
    const struct {
        StatusItemButton button;
        bool onItem;
        bool reaches;
    } cases[] = {
        {StatusItemButton::left, true, false},  {StatusItemButton::other, true, false},
        {StatusItemButton::right, true, true},  {StatusItemButton::left, false, true},
        {StatusItemButton::right, false, true}, {StatusItemButton::other, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closingPressReachesItem(c.button, c.onItem), c.reaches)
            << static_cast<int>(c.button) << " on item " << c.onItem;
    }
}

TEST(TrayActivation, TriggerIsLeftContextIsRightTheRestOther) {
    // Covers each activation reason Qt defines. A double click counts as other, not as a second
    // left press.
    const std::map<QSystemTrayIcon::ActivationReason, StatusItemButton> cases = {
        {QSystemTrayIcon::Trigger, StatusItemButton::left},
        {QSystemTrayIcon::Context, StatusItemButton::right},
        {QSystemTrayIcon::MiddleClick, StatusItemButton::other},
        {QSystemTrayIcon::DoubleClick, StatusItemButton::other},
        {QSystemTrayIcon::Unknown, StatusItemButton::other},
    };
    for (const auto& [reason, button] : cases) {
        EXPECT_EQ(TrayIconStatusItem::buttonFor(reason), button) << reason;
    }
}

// Screens as desktops leave them: no bars, a top bar (GNOME), a bottom panel (Plasma), docks.
const QRect WHOLE(0, 0, 1280, 800);
// The first rectangle is the whole screen, the second the work area, and a bar is whatever lies
// between them. TOP_BAR thus has a bar in rows 0 to 31, BOTTOM_BAR in rows 756 to 799, and the
// docks are 64 pixels wide.
const ScreenAreas BARE{WHOLE, WHOLE};
const ScreenAreas TOP_BAR{WHOLE, QRect(0, 32, 1280, 768)};
const ScreenAreas BOTTOM_BAR{WHOLE, QRect(0, 0, 1280, 756)};
const ScreenAreas LEFT_DOCK{WHOLE, QRect(64, 0, 1216, 800)};
const ScreenAreas RIGHT_DOCK{WHOLE, QRect(0, 0, 1216, 800)};
const ScreenAreas SECOND_SCREEN{QRect(1280, 0, 1920, 1080), QRect(1280, 27, 1920, 1053)};
// Half the width is 145 and half the height 150, the figures behind the centred origins below. On
// the 1280 pixel screens the largest x that fits is 1280 - 290 = 990.
const QSize PANEL(290, 300);

ItemAnchor item(const QRect& rect) {
    return {ItemAnchor::Kind::itemRect, rect};
}

ItemAnchor hostPoint(int x, int y) {
    return {ItemAnchor::Kind::hostPoint, QRect(x, y, 1, 1)};
}

TEST(PopoverOrigin, NextToTheItemAgainstItsBarAndKeptInTheWorkArea) {
    // The panel is centred on the anchor, then pushed into the work area. For the item at 600, x
    // is 600 + 12 - 145 = 467; at the right edge 1257 + 11 - 145 = 1123 is cut to 990. It opens
    // below the item if it fits there, otherwise above: 776 - 300 = 476. An item inside a bar puts
    // the panel flush with the bar's edge, so 756 - 300 = 456 and not 770 - 300 = 470. With room
    // on neither side, the 350 pixel screen gives 350 - 300 = 50.
    const struct {
        const char* what;
        ItemAnchor anchor;
        ScreenAreas screen;
        QPoint origin;
    } cases[] = {
        {"room on both sides", item({600, 0, 24, 24}), BARE, {467, 24}},
        {"right edge", item({1257, 1, 22, 22}), BARE, {990, 23}},
        {"left edge", item({2, 0, 22, 22}), BARE, {0, 22}},
        {"icon in a taller top bar: under the bar", item({1000, 4, 24, 24}), TOP_BAR, {867, 32}},
        {"bottom of a bare screen opens upwards", item({600, 776, 24, 24}), BARE, {467, 476}},
        {"bottom panel: flush above it", item({600, 770, 24, 24}), BOTTOM_BAR, {467, 456}},
        {"no room either way stays inside",
         item({600, 100, 24, 24}),
         ScreenAreas{QRect(0, 0, 1280, 350), QRect(0, 0, 1280, 350)},
         {467, 50}},
        {"left dock: beside it, centred on the icon",
         item({20, 400, 24, 24}),
         LEFT_DOCK,
         {64, 262}},
        {"right dock: beside it", item({1230, 700, 24, 24}), RIGHT_DOCK, {926, 500}},
        {"second screen", item({1900, 2, 24, 24}), SECOND_SCREEN, {1767, 27}},
        {"double click in the top bar", hostPoint(1010, 15), TOP_BAR, {866, 32}},
        {"point on the work area's first row above a bottom panel",
         hostPoint(700, 755),
         BOTTOM_BAR,
         {556, 455}},
        {"point in a right dock", hostPoint(1240, 790), RIGHT_DOCK, {926, 500}},
    };
    for (const auto& c : cases) {
        // No pointer is passed, so the anchor alone has to decide the origin.
        EXPECT_EQ(popoverOrigin(c.anchor, std::nullopt, PANEL, c.screen), c.origin) << c.what;
    }
}

TEST(PopoverOrigin, WithoutAUsablePositionUnderThePointersBarOrInTheTrayCorner) {
    // Without a usable anchor, a pointer inside a bar takes its place: 300 - 145 = 155 just under
    // the top bar, and 2000 - 145 = 1855 on the second screen. A pointer in the work area says
    // nothing about where the icon is, so the panel goes to the end of the bar instead: the right
    // end of a top or bottom bar, the lower end of a dock. On a screen with no bars that is the
    // top right corner, (990, 0). A host point that fails the screen point test is treated as if
    // it were absent.
    const struct {
        const char* what;
        ItemAnchor anchor;
        std::optional<QPoint> pointer;
        ScreenAreas screen;
        QPoint origin;
    } cases[] = {
        {"menu entry, pointer in the top bar", {}, QPoint(300, 10), TOP_BAR, {155, 32}},
        {"menu entry at the bar's right end", {}, QPoint(1270, 10), TOP_BAR, {990, 32}},
        {"menu entry at the bar's left end", {}, QPoint(5, 31), TOP_BAR, {0, 32}},
        {"pointer in a bottom panel", {}, QPoint(100, 790), BOTTOM_BAR, {0, 456}},
        {"pointer in a left dock", {}, QPoint(30, 100), LEFT_DOCK, {64, 0}},
        {"pointer on the second screen's bar", {}, QPoint(2000, 5), SECOND_SCREEN, {1855, 27}},
        {"stale pointer in the work area", {}, QPoint(600, 400), TOP_BAR, {990, 32}},
        {"no pointer, top bar", {}, std::nullopt, TOP_BAR, {990, 32}},
        {"no pointer, bottom panel", {}, std::nullopt, BOTTOM_BAR, {990, 456}},
        {"no pointer, left dock", {}, std::nullopt, LEFT_DOCK, {64, 500}},
        {"no pointer, right dock", {}, std::nullopt, RIGHT_DOCK, {926, 500}},
        {"no bars at all", {}, QPoint(600, 400), BARE, {990, 0}},
        {"a point inside the host's widget", hostPoint(12, 12), std::nullopt, BARE, {990, 0}},
        {"host point (0,0) in the top bar", hostPoint(0, 0), std::nullopt, TOP_BAR, {990, 32}},
        {"host point far from the bar, pointer in it",
         hostPoint(600, 400),
         QPoint(700, 12),
         TOP_BAR,
         {555, 32}},
        {"host point on another screen", hostPoint(1500, 10), std::nullopt, TOP_BAR, {990, 32}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(popoverOrigin(c.anchor, c.pointer, PANEL, c.screen), c.origin) << c.what;
    }
}

TEST(PopoverOrigin, HostPointsCountOnlyInABarOrRightBesideIt) {
    // The rows mark the limit of 8 pixels beside a bar: y = 39 still counts under the bar that
    // ends at 32 and y = 40 does not; above the bottom bar 748 counts and 747 does not; beside the
    // left dock x = 72 is already too far. (0, 0) is refused even though it lies inside the top
    // bar, and a screen without bars accepts none of its points. (1300, 10) counts only on the
    // screen that contains it.
    const struct {
        QPoint point;
        ScreenAreas screen;
        bool screenPoint;
    } cases[] = {
        {{1010, 15}, TOP_BAR, true},       {{1010, 31}, TOP_BAR, true},
        {{1010, 39}, TOP_BAR, true},       {{1010, 40}, TOP_BAR, false},
        {{600, 400}, TOP_BAR, false},      {{0, 0}, TOP_BAR, false},
        {{12, 12}, BARE, false},           {{1270, 790}, BARE, false},
        {{700, 760}, BOTTOM_BAR, true},    {{700, 748}, BOTTOM_BAR, true},
        {{700, 747}, BOTTOM_BAR, false},   {{70, 300}, LEFT_DOCK, true},
        {{72, 300}, LEFT_DOCK, false},     {{1300, 10}, TOP_BAR, false},
        {{1300, 10}, SECOND_SCREEN, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isScreenPoint(c.point, c.screen), c.screenPoint)
            << c.point.x() << "," << c.point.y() << " in " << c.screen.available.y();
    }
}

TEST(PopoverWindowKind, GrabbingPopupOnAPlainXServerFocusWindowInWaylandSessions) {
    // The platform name comes first: a wayland platform, in upper or lower case, gets a focus
    // window whatever the session flag says, and offscreen gets the popup even when that flag is
    // set. Only for xcb does the session flag decide. The desktop is compared as whole entries of
    // a list separated by colons, ignoring case, so "Sway:wlroots" is sway and "swayfx" is not.
    const struct {
        const char* platform;
        bool waylandSession;
        const char* desktop;
        PopoverWindowKind kind;
    } cases[] = {
        {"xcb", false, "XFCE", PopoverWindowKind::grabbingPopup},
        {"xcb", false, "sway", PopoverWindowKind::grabbingPopup},
        {"offscreen", false, "", PopoverWindowKind::grabbingPopup},
        {"offscreen", true, "GNOME", PopoverWindowKind::grabbingPopup},
        {"xcb", true, "GNOME", PopoverWindowKind::focusWindow},
        {"xcb", true, "ubuntu:GNOME", PopoverWindowKind::focusWindow},
        {"xcb", true, "KDE", PopoverWindowKind::focusWindow},
        {"xcb", true, "", PopoverWindowKind::focusWindow},
        {"xcb", true, "sway", PopoverWindowKind::swayPlacedFocusWindow},
        {"xcb", true, "Sway:wlroots", PopoverWindowKind::swayPlacedFocusWindow},
        {"xcb", true, "swayfx", PopoverWindowKind::focusWindow},
        {"wayland", true, "sway", PopoverWindowKind::focusWindow},
        {"wayland-egl", true, "GNOME", PopoverWindowKind::focusWindow},
        {"Wayland", false, "", PopoverWindowKind::focusWindow},
    };
    for (const auto& c : cases) {
        SessionFacts session;
        session.platform = QString::fromLatin1(c.platform);
        session.waylandSession = c.waylandSession;
        session.currentDesktop = QString::fromLatin1(c.desktop);
        EXPECT_EQ(popoverWindowKindFor(session), c.kind)
            << c.platform << " " << c.waylandSession << " " << c.desktop;
    }
}

TEST(OutsideClicks, CaughtOnlyOnGnomeUnderXWayland) {
    // All three facts must hold together: xcb, a Wayland session and a GNOME entry in the desktop
    // list. "ubuntu:GNOME" has that entry, while "GNOME-Flashback" is one different entry and does
    // not match.
    const struct {
        const char* platform;
        bool waylandSession;
        const char* desktop;
        bool caught;
    } cases[] = {
        {"xcb", true, "GNOME", true},
        {"xcb", true, "ubuntu:GNOME", true},
        {"xcb", true, "gnome", true},
        {"xcb", false, "GNOME", false},
        {"wayland", true, "GNOME", false},
        {"xcb", true, "KDE", false},
        {"xcb", true, "sway", false},
        {"xcb", true, "", false},
        {"xcb", true, "GNOME-Flashback", false},
    };
    for (const auto& c : cases) {
        SessionFacts session;
        session.platform = QString::fromLatin1(c.platform);
        session.waylandSession = c.waylandSession;
        session.currentDesktop = QString::fromLatin1(c.desktop);
        EXPECT_EQ(catchesOutsideClicks(session), c.caught)
            << c.platform << " " << c.waylandSession << " " << c.desktop;
    }
}

TEST(WindowTranslucency, OnlyWhereSomethingComposites) {
    // A Wayland platform is translucent even with the compositor flag off, xcb follows the flag,
    // and offscreen stays opaque even with the flag on.
    const struct {
        const char* platform;
        bool x11Compositor;
        bool translucent;
    } cases[] = {
        {"wayland", false, true},  {"wayland-egl", false, true}, {"Wayland", false, true},
        {"xcb", true, true},       {"xcb", false, false},        {"offscreen", true, false},
        {"minimal", false, false},
    };
    for (const auto& c : cases) {
        SessionFacts session;
        session.platform = QString::fromLatin1(c.platform);
        // The session flag keeps its default, so the wayland rows rest on the platform name alone.
        session.compositorRunning = c.x11Compositor;
        EXPECT_EQ(translucencyAllowed(session), c.translucent)
            << c.platform << " " << c.x11Compositor;
    }
}

TEST(ContextMenu, BuiltMenuRunsEachEntrysCommand) {
    // Declared before the menu so that it outlives it, since the menu's callback holds a reference
    // to it.
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu =
        buildContextMenu([&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    // The separator counts as an action, so quit has index 2. The ASSERT guards the indexing that
    // follows.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("About Tidepool"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("終了"));
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Where the platform theme names a quit key, that one.
    if (!QKeySequence(QKeySequence::Quit).isEmpty()) {
        EXPECT_EQ(actions[2]->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    // trigger() runs the callback before it returns. Quit goes first, against the menu's order, to
    // show that each command belongs to its own entry.
    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(run, (std::vector<MenuCommand>{MenuCommand::quit, MenuCommand::showAbout}));
}

TEST(ContextMenu, QuitShortcutWorksWhileTheMenuIsOpen) {
    std::vector<MenuCommand> run;
    const std::unique_ptr<QMenu> menu =
        buildContextMenu([&](MenuCommand command) { run.push_back(command); });
    const QList<QAction*> actions = menu->actions();
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_Q)), actions[2]);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::Key_Q)), nullptr);
    EXPECT_EQ(actionForShortcut(actions, QKeySequence(Qt::CTRL | Qt::Key_W)), nullptr);
    // The about entry has an empty shortcut, so a plain comparison would match it here; an empty
    // sequence must find nothing.
    EXPECT_EQ(actionForShortcut(actions, QKeySequence()), nullptr);

    // Plain Q goes first and must leave the list empty, which shows that the modifier is needed
    // and not just the letter.
    QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(menu.get(), &plainQ);
    EXPECT_TRUE(run.empty());
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    // sendEvent delivers straight to the menu and returns once it is handled, so the menu need not
    // be shown and the event can live on the stack.
    QCoreApplication::sendEvent(menu.get(), &ctrlQ);
    EXPECT_EQ(run, std::vector<MenuCommand>{MenuCommand::quit});
}

} // namespace
} // namespace tidepool
