// When a status item that nothing can show has been unseen long enough to give up.
#pragma once

#include <chrono>
#include <optional>

namespace tidepool {

using UnseenClock = std::chrono::steady_clock;

// How long the item may go without any way to be shown before the program exits with a failure
// status, so that a service manager can start it again in a working session.
inline constexpr std::chrono::seconds UNSEEN_EXIT_AFTER{30};

struct UnseenStep {
    // Since when the item has had no way to be shown; empty while it has one.
    std::optional<UnseenClock::time_point> since;
    bool exitNow = false;
};

// One look at `now`: `canShow` clears the clock; otherwise it starts at the first look without
// a way, and the exit is due once UNSEEN_EXIT_AFTER has passed since then.
UnseenStep unseenStep(std::optional<UnseenClock::time_point> since, bool canShow,
                      UnseenClock::time_point now);

} // namespace tidepool
