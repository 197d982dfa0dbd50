// Whether the crab moves: the user's [crab] animate setting and whether anyone can see it.
#pragma once

#include <cstdint>

namespace tidepool {

struct CrabMotion {
    bool timerRuns = false;
    // Whether to send the mood's first frame now.
    bool showFirstFrame = false;

    bool operator==(const CrabMotion&) const = default;
};

// The crab moves when the user lets it animate and the screen is not locked. One that may not
// move rests on its mood's first frame, sent only when another frame is on show, since every
// frame sent costs the tray host a redraw; one that may move again carries on from the frame it
// shows.
CrabMotion crabMotionFor(bool animate, bool screenLocked, int64_t frameShown);

} // namespace tidepool
