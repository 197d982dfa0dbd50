// The crab's mood from the usage fractions, and its name.
#include "usage/crab_state.h"

namespace tidepool {

// Reduces the two window fractions to one level, then maps that to a mood and its name. The
// argument order matters for NaN: the comparison is then false and the first fraction is returned.
double largerFraction(double fraction5h, double fraction7d) {
    return fraction5h <= fraction7d ? fraction7d : fraction5h;
}

CrabState crabStateFor(double fraction5h, double fraction7d) {
    const double level = largerFraction(fraction5h, fraction7d);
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
