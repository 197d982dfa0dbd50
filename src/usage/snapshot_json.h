// A usage snapshot as one JSON object, for scripts and status bars.
#pragma once

#include "usage/records.h"

#include <string>

namespace tidepool {

// {"pct5h", "pct7d", "isAPISource", "updatedAt", "menuTitle", "w5h", "w7d", "resets5h",
// "resets7d", "projected5h", "projected7d", "budget5h", "budget7d", "budgetSource"}; each window as
// {"tokens", "messages", "byModel":
// [{"name", "tokens"}]}; the last four RFC 3339 UTC instants with milliseconds or null, the
// projections taken at updatedAt.
std::string snapshotJson(const UsageData& data);

} // namespace tidepool
