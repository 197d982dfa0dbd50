// When the crab moves, and what a look at the session's idle time means.
#include "shell/crab/crab_motion.h"

#include <gtest/gtest.h>

namespace tidepool::test {
namespace {

// Runs two pure decision functions over tables of cases, with no timers or clock. crabMotionFor
// gives a pair: whether the crab moves, which needs animate set and unwatched clear, and whether
// frame 0 must be sent, which happens only when it stands still on another frame. idleLookFor
// turns a rest limit and an idle time into whether to rest and when to look again.
TEST(CrabMotionTest, MovesOnlyWhenAllowedAndSeenAndRestsOnTheFirstFrame) {
    const struct {
        bool animate;
        bool unwatched;
        int64_t frameShown;
        CrabMotion expected;
    } cases[] = {
        {true, false, 0, {true, false}},
        {true, false, 2, {true, false}},
        // Locked or idle: the first frame, sent only when another one is on show.
        {true, true, 1, {false, true}},
        {true, true, 0, {false, false}},
        // Still by choice, watched or not.
        {false, false, 1, {false, true}},
        {false, false, 0, {false, false}},
        {false, true, 0, {false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crabMotionFor(c.animate, c.unwatched, c.frameShown), c.expected)
            << c.animate << c.unwatched << c.frameShown;
    }
}

// While the crab is awake the next look is due when the limit would be reached, but no later than
// the cap: 300'000 - 296'000 leaves 4'000 ms. Reaching the limit exactly already counts as rest. A
// limit of zero turns resting off, and the empty second value means no further look is planned.
TEST(CrabMotionTest, IdleLooksRestAtRestAfterAndLookAgainSoonerWhileIdle) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    // An idle time that could not be learned, as distinct from zero, which means input just now.
    const std::optional<milliseconds> none;
    const struct {
        const char* what;
        minutes restAfter;
        std::optional<milliseconds> idleTime;
        IdleLook expected;
    } cases[] = {
        {"never rests", minutes(0), milliseconds(3'600'000), {false, std::nullopt}},
        {"never rests, no answer", minutes(0), none, {false, std::nullopt}},
        {"no answer animates", minutes(5), none, {false, IDLE_LOOK_CAP}},
        {"just active", minutes(5), milliseconds(0), {false, IDLE_LOOK_CAP}},
        {"due in 4 s", minutes(5), milliseconds(296'000), {false, milliseconds(4'000)}},
        {"due in 1 ms", minutes(5), milliseconds(299'999), {false, milliseconds(1)}},
        {"at rest_after", minutes(5), milliseconds(300'000), {true, IDLE_RESUME_LOOK}},
        {"long idle", minutes(1), milliseconds(86'400'000), {true, IDLE_RESUME_LOOK}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idleLookFor(c.restAfter, c.idleTime), c.expected) << c.what;
    }
}

} // namespace
} // namespace tidepool::test
