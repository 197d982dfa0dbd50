// Which presses that close the popover go on to the item.
#include "shell/click_dispatch.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Runs closingPressReachesItem over six pairs of button and position; left and other, which toggle
// the popover, are held back on the item, since passing them on would reopen what they just
// closed, while right goes through to open the menu.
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

} // namespace
} // namespace tidepool
