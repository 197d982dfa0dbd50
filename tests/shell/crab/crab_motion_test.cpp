// When the crab moves, and its setting.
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

TEST(CrabMotionTest, AnimateSettingReadFromTheCrabGroup) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"", true},
        {"[crab]\nanimate=false\n", false},
        {"[crab]\nanimate = Off\n", false},
        {"[crab]\nanimate=0\n", false},
        {"[crab]\nanimate=true\n", true},
        {"[crab]\nanimate=sometimes\n", true},
        {"[crab]\nanimate=\n", true},
        {"[alerts]\nanimate=false\n", true},
        {"animate=false\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crabAnimatesFrom(parseIni(c.text)), c.expected) << c.text;
    }
}

} // namespace
} // namespace tidepool::test
