// Usage snapshots with recognisable values for the model tests.
#pragma once

#include "usage/records.h"

namespace tidepool::test {

// fraction5h 0.1234, fraction7d 0.5, both windows with rows and reset instants, from the rate-limit
// cache.
UsageData cacheSnapshot();
// fraction5h 0.62, fraction7d 0.3, other totals, computed from transcripts: no reset instants.
UsageData transcriptSnapshot();

bool sameWindow(const WindowData& a, const WindowData& b);

} // namespace tidepool::test
