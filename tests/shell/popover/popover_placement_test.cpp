// Where the popover goes: next to the item against its bar, kept in the work area, and where the
// host's point counts as a position.
#include "shell/popover/popover_placement.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Screens as desktops leave them: no bars, a top bar (GNOME), a bottom panel (Plasma), docks.
const QRect WHOLE(0, 0, 1280, 800);
// The first rectangle is the whole screen and the second the part left free. A bar is never
// described directly: it is the strip where the two differ, such as rows 0 to 31 in the next line.
const ScreenAreas BARE{WHOLE, WHOLE};
const ScreenAreas TOP_BAR{WHOLE, QRect(0, 32, 1280, 768)};
const ScreenAreas BOTTOM_BAR{WHOLE, QRect(0, 0, 1280, 756)};
const ScreenAreas LEFT_DOCK{WHOLE, QRect(64, 0, 1216, 800)};
const ScreenAreas RIGHT_DOCK{WHOLE, QRect(0, 0, 1216, 800)};
// This screen starts at x 1280, so code that takes a screen's corner to be (0, 0) gives wrong
// results here.
const ScreenAreas SECOND_SCREEN{QRect(1280, 0, 1920, 1080), QRect(1280, 27, 1920, 1053)};
// With this size the rightmost origin on a 1280 by 800 screen is 1280 - 290 = 990 and the lowest
// is 800 - 300 = 500, numbers that recur in the tables.
const QSize PANEL(290, 300);

ItemAnchor item(const QRect& rect) {
    return {ItemAnchor::Kind::itemRect, rect};
}

ItemAnchor hostPoint(int x, int y) {
    // A point becomes a rectangle of one pixel, so both kinds of anchor have an area to be placed
    // against.
    return {ItemAnchor::Kind::hostPoint, QRect(x, y, 1, 1)};
}

// The panel is centred on the item, then moved to fit the work area. An item at x 600 gives 467;
// one at 1257 would run off the right edge and stops at 990. Below a top bar it starts at the work
// area's edge, 32, and not at the icon's bottom, 28. In a screen 350 high neither side has room
// for 300, so the origin is held at 50.
TEST(PopoverOrigin, NextToTheItemAgainstItsBarAndKeptInTheWorkArea) {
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
        // No pointer is given, so each result has to come from the anchor alone.
        EXPECT_EQ(popoverOrigin(c.anchor, std::nullopt, PANEL, c.screen), c.origin) << c.what;
    }
}

// The order is a usable anchor, then a pointer that lies in a bar, then the corner. A pointer at x
// 300 gives 300 - 145 = 155. One in the work area says nothing about the tray and is passed over.
// The corner lies along the bar: top right under a top bar, bottom right above a bottom panel,
// bottom left beside a left dock, and top right with no bars.
TEST(PopoverOrigin, WithoutAUsablePositionUnderThePointersBarOrInTheTrayCorner) {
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
        // An anchor left at its default carries no position, and a host point that fails the bar
        // test is handled the same way.
        EXPECT_EQ(popoverOrigin(c.anchor, c.pointer, PANEL, c.screen), c.origin) << c.what;
    }
}

// A point counts up to 8 pixels into the work area. Below a bar of 32 rows, y 39 passes and 40
// does not; above a panel starting at 756, y 748 passes and 747 does not. The point (0, 0) is
// refused even though it lies in the bar, and a screen without bars accepts none of the points
// tried.
TEST(PopoverOrigin, HostPointsCountOnlyInABarOrRightBesideIt) {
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
        // The second part of the message is the work area's top, which tells the top-bar layouts
        // from the others; those share the value 0.
        EXPECT_EQ(isScreenPoint(c.point, c.screen), c.screenPoint)
            << c.point.x() << "," << c.point.y() << " in " << c.screen.available.y();
    }
}

} // namespace
} // namespace tidepool
