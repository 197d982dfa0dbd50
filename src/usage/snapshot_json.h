// A usage snapshot as one JSON object, for scripts and status bars.
#pragma once

#include "usage/records.h"

#include <string>

namespace tidepool {

// {"pct5h", "pct7d", "isAPISource", "updatedAt", "menuTitle", "w5h", "w7d"}; each window as
// {"tokens", "messages", "byModel": [{"name", "tokens"}]}.
std::string snapshotJson(const UsageData& data);

} // namespace tidepool
