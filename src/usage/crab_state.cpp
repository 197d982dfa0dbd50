// The crab's mood from the usage fractions, and its name.
#include "usage/crab_state.h"

namespace tidepool {

CrabState crabStateFor(double pct5h, double pct7d) {
    const double level = pct5h <= pct7d ? pct7d : pct5h;
    if (level >= 0.8) {
        return CrabState::exhausted;
    }
    if (level >= 0.5) {
        return CrabState::busy;
    }
    return CrabState::relaxed;
}

std::string_view crabStateName(CrabState state) {
    switch (state) {
    case CrabState::busy:
        return "busy";
    case CrabState::exhausted:
        return "exhausted";
    case CrabState::relaxed:
        break;
    }
    return "relaxed";
}

} // namespace tidepool
