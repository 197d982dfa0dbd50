// The pace of a service window: when the budget runs out at the rate used so far.
#pragma once

#include "system/instant.h"
#include "usage/window_budgets.h"

#include <chrono>
#include <optional>

namespace tidepool {

// The window started at S = resetsAt − windowLength. With e = now − S > 0 and 0 < fraction < 1,
// the budget is used up at S + e / fraction; that instant when it falls before resetsAt,
// otherwise absent.
std::optional<Instant> projectedExhaustion(Instant resetsAt, std::chrono::seconds windowLength,
                                           double fraction, Instant now);

// The same for a window that may have no reset instant, which then has no projection either.
std::optional<Instant> projectedExhaustion(const std::optional<Instant>& resetsAt,
                                           std::chrono::seconds windowLength, double fraction,
                                           Instant now);

} // namespace tidepool
