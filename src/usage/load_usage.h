// One complete usage snapshot: both windows and both fractions.
#pragma once

#include "system/cancel_token.h"
#include "usage/records.h"

#include <string>

namespace tidepool {

// From PROJECTS_DIR and RATE_CACHE. Blocks while the files are read; never fails. Once `cancel`
// is raised the scans end after the files in hand, and the snapshot is partial.
UsageData loadUsage(const CancelToken& cancel = {});

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel = {});

} // namespace tidepool
