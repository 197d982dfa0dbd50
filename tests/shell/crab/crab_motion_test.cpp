// When the crab moves.
#include "shell/crab/crab_motion.h"

#include <gtest/gtest.h>

namespace tidepool::test {
namespace {

TEST(CrabMotionTest, MovesOnlyWhenAllowedAndSeenAndRestsOnTheFirstFrame) {
    const struct {
        bool animate;
        bool locked;
        int64_t frameShown;
        CrabMotion expected;
    } cases[] = {
        {true, false, 0, {true, false}},
        {true, false, 2, {true, false}},
        // Locked: the first frame, sent only when another one is on show.
        {true, true, 1, {false, true}},
        {true, true, 0, {false, false}},
        // Still by choice, locked or not.
        {false, false, 1, {false, true}},
        {false, false, 0, {false, false}},
        {false, true, 0, {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crabMotionFor(c.animate, c.locked, c.frameShown), c.expected)
            << c.animate << c.locked << c.frameShown;
    }
}

} // namespace
} // namespace tidepool::test
