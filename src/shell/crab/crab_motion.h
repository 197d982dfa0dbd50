// Whether the crab moves: the user's [crab] settings and whether anyone can see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tidepool {

struct CrabMotion {
    bool timerRuns = false;
    // Whether to send the mood's first frame now.
    bool showFirstFrame = false;

    bool operator==(const CrabMotion&) const = default;
};

// The crab moves when the user lets it animate and someone may be watching: the screen is not
// locked and the user not idle. One that may not move rests on its mood's first frame, sent only
// when another frame is on show, since every frame sent costs the tray host a redraw; one that
// may move again carries on from the frame it shows.
CrabMotion crabMotionFor(bool animate, bool unwatched, int64_t frameShown);

// The longest wait between two looks at the session's idle time while the user is active, so
// that a session whose idle time jumps (a resume, a monitor that came late) is seen soon.
inline constexpr std::chrono::milliseconds IDLE_LOOK_CAP{10'000};
// The wait between looks while the user is idle: input moves the crab again within it.
inline constexpr std::chrono::milliseconds IDLE_RESUME_LOOK{1'000};

struct IdleLook {
    // The user counts as idle until the next look.
    bool idle = false;
    // When to look again; nothing for never.
    std::optional<std::chrono::milliseconds> next;

    bool operator==(const IdleLook&) const = default;
};

// What one look at the session's idle time (nothing when no source answered) means with
// `[crab] rest_after`: a zero rest_after never rests and never looks again; an unknown idle
// time is no idleness, looked at again after IDLE_LOOK_CAP; an idle time short of rest_after
// looks again when it would reach it, IDLE_LOOK_CAP at most; one that reached it is idle,
// looked at again after IDLE_RESUME_LOOK.
IdleLook idleLookFor(std::chrono::minutes restAfter,
                     std::optional<std::chrono::milliseconds> idleTime);

} // namespace tidepool
