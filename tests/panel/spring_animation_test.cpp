// The spring animation driven through Qt's animation clock.
#include "panel/spring_animation.h"

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(SpringAnimation, MovesTowardTheTargetAndStopsThere) {
    SpringAnimation spring(0.6);
    spring.jumpTo(0.25);
    spring.setTarget(0.75);
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    EXPECT_EQ(spring.value(), 0.25);

    // Setting the time by hand, in milliseconds, steps the spring without an event loop or any
    // real waiting.
    spring.setCurrentTime(150);
    const double early = spring.value();
    EXPECT_GT(early, 0.25);
    EXPECT_LT(early, 0.75);
    spring.setCurrentTime(300);
    EXPECT_GT(spring.value(), early);
    EXPECT_LE(spring.value(), 0.75);

    // By 3 s the spring has settled; the exact comparison needs the stop to land on 0.75 itself,
    // not merely near it.
    spring.setCurrentTime(3000);
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(spring.value(), 0.75);
}

TEST(SpringAnimation, RetargetingInFlightCarriesOnSmoothly) {
    SpringAnimation spring(0.6);
    spring.jumpTo(0.0);
    spring.setTarget(1.0);
    spring.setCurrentTime(150);
    const double reached = spring.value();
    spring.setTarget(0.0);
    // Sixteen milliseconds on is about one 60 Hz frame, too short for the pull back to 0.0 to
    // reverse the motion.
    spring.setCurrentTime(166);
    // Still moving forward for a moment: the velocity was kept, not reset.
    EXPECT_GT(spring.value(), reached);
    // finish() must land on the latest target, 0.0, not on the 1.0 it first headed for.
    spring.finish();
    EXPECT_EQ(spring.value(), 0.0);
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
}

TEST(SpringAnimation, AnUnchangedTargetDoesNotStartIt) {
    SpringAnimation spring(0.6);
    spring.jumpTo(0.4);
    spring.setTarget(0.4);
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(spring.value(), 0.4);
}

} // namespace
} // namespace tidepool
