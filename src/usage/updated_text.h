// The tray's update line: when the snapshot was made and where its fractions come from.
#pragma once

#include "system/instant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tidepool {

// "HH:mm:ss  ·  API" or "HH:mm:ss  ·  local": the time of day of `updatedAt` in the process's
// time zone at the moment of the call (TZ honoured), the date playing no part. A local estimate
// that divides by budgets learnt from the service says "local · calibrated"; when more than one
// machine was counted, "  ·  N machines" follows, and for each folder of `leftOut` (another
// machine's folder whose reading did not end in time) "  ·  NAME left out", NAME its last part.
std::string updatedText(Instant updatedAt, bool isAPISource, bool calibrated = false,
                        int64_t machines = 1, const std::vector<std::string>& leftOut = {});

} // namespace tidepool
