// The unseen-item clock.
#include "shell/unseen_step.h"

namespace tidepool {

// Keeps no state itself: the caller passes the returned `since` into its next call.
UnseenStep unseenStep(std::optional<UnseenClock::time_point> since, bool canShow,
                      UnseenClock::time_point now) {
    if (canShow) {
        return {};
    }
    const UnseenClock::time_point start = since.value_or(now);
    // Started at 0 s, a look at 29 s gives false and one at 30 s true.
    return {start, now - start >= UNSEEN_EXIT_AFTER};
}

} // namespace tidepool
