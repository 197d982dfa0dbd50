// Placing the 290 × 500 panel near a host's click point, inside the screen.
#include "shell/sni/panel_placement.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// The table gives a host's click point and a screen to panelOriginNear and checks the top-left
// corner that comes back for a 290 × 500 panel. Expected origins centre the panel on the point
// horizontally, open it downward, or upward when there is no room below, and keep it on the
// screen.
TEST(PanelOriginNear, TableOfAnchors) {
    const QSize panel(290, 500);
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* what;
        QPoint anchor;
        QRect screen;
        QPoint origin;
    };
    const Case cases[] = {
        {"top bar, middle", {640, 24}, screen, {495, 24}},
        {"top bar, right corner", {1270, 10}, screen, {990, 10}},
        {"top bar, left corner", {5, 10}, screen, {0, 10}},
        {"bottom panel opens upward", {640, 790}, screen, {495, 290}},
        {"widget-relative point near the origin", {12, 12}, screen, {0, 12}},
        {"negative point", {-50, -50}, screen, {0, 0}},
        {"far outside", {5000, 5000}, screen, {990, 299}},
        {"second screen to the right", {1500, 30}, QRect(1280, 0, 1920, 1080), {1355, 30}},
        {"screen smaller than the panel", {100, 100}, QRect(0, 0, 200, 300), {0, 0}},
    };
    // Traced for (640, 790): x is 640 - 145 = 495; 790 + 500 passes the bottom at 800, so y is 790
    // - 500 = 290.
    for (const Case& c : cases) {
        const QPoint origin = panelOriginNear(c.anchor, panel, c.screen);
        EXPECT_EQ(origin, c.origin) << c.what;
        // A panel larger than its screen cannot be contained, so that row checks only the origin.
        if (c.screen.width() >= panel.width() && c.screen.height() >= panel.height()) {
            EXPECT_TRUE(c.screen.contains(QRect(origin, panel))) << c.what;
        }
    }
}

} // namespace
} // namespace tidepool
