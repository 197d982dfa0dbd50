// One complete usage snapshot: both windows and both fractions.
#pragma once

#include "usage/records.h"

#include <string>

namespace tidepool {

// From PROJECTS_DIR and RATE_CACHE. Blocks while the files are read; never fails.
UsageData loadUsage();

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache);

} // namespace tidepool
