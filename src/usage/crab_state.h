// The crab's mood from the usage fractions: one decision for the tray and the bar module.
#pragma once

#include <string_view>

namespace tidepool {

enum class CrabState { relaxed = 0, busy = 1, exhausted = 2 };

// From the larger of the two fractions: exhausted at 0.8 and above, busy at 0.5 and above,
// relaxed below (and for NaN).
CrabState crabStateFor(double pct5h, double pct7d);

// "relaxed", "busy" or "exhausted".
std::string_view crabStateName(CrabState state);

} // namespace tidepool
