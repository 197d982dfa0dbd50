// The rule for when the crab moves.
#include "shell/crab/crab_motion.h"

namespace tidepool {

CrabMotion crabMotionFor(bool animate, bool screenLocked, int64_t frameShown) {
    if (animate && !screenLocked) {
        return {true, false};
    }
    return {false, frameShown != 0};
}

} // namespace tidepool
