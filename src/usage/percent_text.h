// Whole percentages of usage fractions, and the status title made of them.
#pragma once

#include <cstdint>
#include <string>

namespace tidepool {

// The fraction's shortest round-trip decimal form shifted two places, truncated toward zero:
// 0.29 gives 29, 2.345 gives 234, -0.05 gives -5. A result beyond the 64-bit range saturates at
// its end; a NaN gives 0.
int64_t wholePercent(double fraction);

// "12%·50%": the two whole percents with the "%·" separator (U+00B7).
std::string menuTitleText(double fraction5h, double fraction7d);

} // namespace tidepool
