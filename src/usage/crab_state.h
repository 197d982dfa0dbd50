// The crab's mood from the usage fractions: one decision for the tray and the bar module.
#pragma once

#include <string_view>

namespace tidepool {

enum class CrabState { relaxed = 0, busy = 1, exhausted = 2 };

// The larger of the two windows' fractions: the usage level the mood and the bar's percentage
// follow. A NaN 5-hour fraction is kept, a NaN 7-day one yields the 5-hour fraction.
double largerFraction(double fraction5h, double fraction7d);

// From largerFraction: exhausted at 0.8 and above, busy at 0.5 and above,
// relaxed below (and for NaN).
CrabState crabStateFor(double fraction5h, double fraction7d);

// "relaxed", "busy" or "exhausted".
std::string_view crabStateName(CrabState state);

} // namespace tidepool
