// The compiled-in token budgets and lengths of the two windows, and the refresh period.
// period.
#pragma once

#include <chrono>

namespace tidepool {

constexpr double LIMIT_5H = 44000000.0;
constexpr double LIMIT_7D = 220000000.0;
constexpr double REFRESH_SEC = 300.0;

// The lengths of the two usage windows.
constexpr std::chrono::hours WINDOW_5H_LENGTH{5};
constexpr std::chrono::hours WINDOW_7D_LENGTH{168};

} // namespace tidepool
