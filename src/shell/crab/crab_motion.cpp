// The rules for when the crab moves.
#include "shell/crab/crab_motion.h"

#include <algorithm>

namespace tidepool {

// Two decisions that keep no state: one turns the settings and visibility into timer and frame
// orders, the other turns an idle time into a verdict and the wait before the next look.
CrabMotion crabMotionFor(bool animate, bool unwatched, int64_t frameShown) {
    if (animate && !unwatched) {
        return {true, false};
    }
    return {false, frameShown != 0};
}

IdleLook idleLookFor(std::chrono::minutes restAfter,
                     std::optional<std::chrono::milliseconds> idleTime) {
    // Tested first, since any idle time would pass the comparison with a zero rest_after below.
    if (restAfter <= std::chrono::minutes::zero()) {
        return {false, std::nullopt};
    }
    if (!idleTime) {
        return {false, IDLE_LOOK_CAP};
    }
    if (*idleTime >= restAfter) {
        return {true, IDLE_RESUME_LOOK};
    }
    // With a rest_after of 5 minutes, 4 min 55 s of idleness gives a wait of 5 s, while 1 minute
    // gives the 10 s cap rather than 4 minutes.
    return {false, std::min<std::chrono::milliseconds>(restAfter - *idleTime, IDLE_LOOK_CAP)};
}

} // namespace tidepool
