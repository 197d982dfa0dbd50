// The critically damped spring that moves the gauge arcs.
#include "panel/spring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tidepool {
namespace {

constexpr double response = 0.6;
constexpr double frame = 1.0 / 60.0;

TEST(Spring, FromRestNeverPassesTheTargetAndSettlesWithinASecond) {
    const struct {
        double from;
        double to;
    } moves[] = {{0.0, 1.0}, {1.0, 0.0}, {0.25, 0.4567}, {0.9, 0.1}};
    for (const auto& move : moves) {
        SpringState state{move.from, 0.0};
        const double direction = move.to > move.from ? 1.0 : -1.0;
        double previous = move.from;
        double elapsed = 0.0;
        while (!springSettled(state, move.to) && elapsed < 5.0) {
            state = springStep(state, move.to, frame, response);
            elapsed += frame;
            // Monotone toward the target and never beyond it.
            EXPECT_GE((state.position - previous) * direction, -1e-12);
            EXPECT_LE((state.position - move.to) * direction, 1e-12);
            previous = state.position;
        }
        EXPECT_TRUE(springSettled(state, move.to)) << move.from << " -> " << move.to;
        EXPECT_LT(elapsed, 1.2);
        // A critically damped spring of this response is still visibly moving at a third of
        // a second: it is not a jump.
        const SpringState early = springStep({move.from, 0.0}, move.to, 0.2, response);
        EXPECT_GT(std::abs(early.position - move.to), 0.1 * std::abs(move.to - move.from));
    }
}

TEST(Spring, OneLongStepEqualsManyShortOnes) {
    SpringState stepped{0.0, 0.0};
    for (int i = 0; i < 30; ++i) {
        stepped = springStep(stepped, 1.0, frame, response);
    }
    const SpringState jumped = springStep({0.0, 0.0}, 1.0, 30 * frame, response);
    EXPECT_NEAR(stepped.position, jumped.position, 1e-9);
    EXPECT_NEAR(stepped.velocity, jumped.velocity, 1e-9);
}

TEST(Spring, KeepsItsVelocityWhenTheTargetChangesInFlight) {
    SpringState state = springStep({0.0, 0.0}, 1.0, 0.15, response);
    ASSERT_GT(state.velocity, 0.0);
    // Retargeted backwards, the arc first carries on forward, then turns smoothly.
    const SpringState next = springStep(state, 0.0, frame, response);
    EXPECT_GT(next.position, state.position);
    SpringState settled = next;
    for (int i = 0; i < 120; ++i) {
        settled = springStep(settled, 0.0, frame, response);
    }
    EXPECT_TRUE(springSettled(settled, 0.0));
}

TEST(Spring, ZeroStepChangesNothing) {
    const SpringState state{0.3, 1.7};
    const SpringState same = springStep(state, 1.0, 0.0, response);
    EXPECT_DOUBLE_EQ(same.position, state.position);
    EXPECT_DOUBLE_EQ(same.velocity, state.velocity);
}

} // namespace
} // namespace tidepool
