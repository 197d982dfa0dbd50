// The rule for when the crab moves, and its setting in tidepool.conf.
#include "shell/crab/crab_motion.h"

namespace tidepool {

CrabMotion crabMotionFor(bool animate, bool screenLocked, int64_t frameShown) {
    if (animate && !screenLocked) {
        return {true, false};
    }
    return {false, frameShown != 0};
}

bool crabAnimatesFrom(const IniFile& file) {
    const auto value = file.value("crab", "animate");
    return value ? iniBool(*value).value_or(true) : true;
}

} // namespace tidepool
