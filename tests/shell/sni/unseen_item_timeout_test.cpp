// The unseen-item clock: when it starts, when a way to show the item resets it, when it fires.
#include "shell/sni/unseen_item_timeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tidepool {
namespace {

using std::chrono::seconds;

// One call of unseenStep: when it happens, counted from the origin, whether the item can be shown
// then, and whether the step must ask to exit.
struct Look {
    int atSecond;
    bool canShow;
    bool exitNow;
};

struct Case {
    const char* name;
    std::vector<Look> looks;
};

TEST(UnseenStep, ExitsThirtySecondsAfterTheFirstLookWithoutAWayAndNotBefore) {
    // The limit is reached at exactly 30 seconds. In the reset case the look at 25 clears the
    // first start, the clock starts anew at 26, and so 55 is 29 seconds in and 56 is 30.
    const std::vector<Case> cases = {
        {"always shown", {{0, true, false}, {40, true, false}, {100, true, false}}},
        {"unseen from the start", {{0, false, false}, {29, false, false}, {30, false, true}}},
        {"unseen after a while",
         {{0, true, false}, {10, false, false}, {39, false, false}, {40, false, true}}},
        {"a way back resets the clock",
         {{0, false, false},
          {25, true, false},
          {26, false, false},
          {55, false, false},
          {56, false, true}}},
        {"looks far apart", {{0, false, false}, {300, false, true}}},
    };
    const UnseenClock::time_point origin{seconds(1000)};
    for (const Case& testCase : cases) {
        std::optional<UnseenClock::time_point> since;
        // The looks must run in order, as each step gets the start time that the one before
        // returned.
        for (const Look& look : testCase.looks) {
            const UnseenStep step =
                unseenStep(since, look.canShow, origin + seconds(look.atSecond));
            EXPECT_EQ(step.exitNow, look.exitNow) << testCase.name << " at " << look.atSecond;
            // A start time is held exactly while the item cannot be shown, also in the step that
            // asks to exit.
            EXPECT_EQ(step.since.has_value(), !look.canShow)
                << testCase.name << " at " << look.atSecond;
            since = step.since;
        }
    }
}

} // namespace
} // namespace tidepool
