// Usage snapshots with recognisable values for the model tests.
#pragma once

#include "usage/records.h"

namespace tidepool::test {

// pct5h 0.1234, pct7d 0.5, both windows with rows and reset instants, from the rate-limit cache.
UsageData cacheSnapshot();
// pct5h 0.62, pct7d 0.3, other totals, computed from transcripts: no reset instants.
UsageData transcriptSnapshot();

bool sameWindow(const WindowData& a, const WindowData& b);

} // namespace tidepool::test
