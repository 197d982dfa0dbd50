// The crab's mood: one decision for the tray's animation and the bar module's class.
#include "usage/crab_state.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tidepool {
namespace {

// Checks how two usage fractions become one mood and its name. largerFraction reduces the pair to
// one number, crabStateFor places the pair in a range, and crabStateName gives the text used as
// the bar's class. A NaN is treated by position: in second place it is ignored, in first place it
// is the result.
TEST(CrabState, LargerFraction) {
    const double nan = std::nan("");
    struct Case {
        double fraction5h;
        double fraction7d;
        double larger;
    };
    const Case cases[] = {
        {0.2, 0.7, 0.7},  {0.7, 0.2, 0.7}, {0.4, 0.4, 0.4},
        {-0.5, 0.1, 0.1}, {3.0, 1.2, 3.0}, {0.3, nan, 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(largerFraction(c.fraction5h, c.fraction7d), c.larger)
            << c.fraction5h << " " << c.fraction7d;
    }
    // NaN never equals itself, so this case cannot go through the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(largerFraction(nan, 0.6)));
}

TEST(CrabState, TheLargerFractionChoosesTheMood) {
    struct Case {
        double fraction5h;
        double fraction7d;
        CrabState state;
    };
    // Both limits belong to the higher mood: 0.5 is already busy and 0.8 already exhausted. A NaN
    // in first place gives relaxed even beside 0.6.
    const Case cases[] = {
        {0.0, 0.0, CrabState::relaxed},
        {0.4999, 0.0, CrabState::relaxed},
        {0.5, 0.0, CrabState::busy},
        {0.0, 0.5, CrabState::busy},
        {0.7999, 0.2, CrabState::busy},
        {0.8, 0.0, CrabState::exhausted},
        {0.3, 0.85, CrabState::exhausted},
        {0.85, 0.3, CrabState::exhausted},
        {1.7, 0.0, CrabState::exhausted},
        {0.1, 12.0, CrabState::exhausted},
        {-0.5, 0.49, CrabState::relaxed},
        {0.5, 0.5, CrabState::busy},
        {std::nan(""), 0.6, CrabState::relaxed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crabStateFor(c.fraction5h, c.fraction7d), c.state)
            << c.fraction5h << " " << c.fraction7d;
    }
}

TEST(CrabState, NamesAreTheBarClasses) {
    EXPECT_EQ(crabStateName(CrabState::relaxed), "relaxed");
    EXPECT_EQ(crabStateName(CrabState::busy), "busy");
    EXPECT_EQ(crabStateName(CrabState::exhausted), "exhausted");
}

} // namespace
} // namespace tidepool
