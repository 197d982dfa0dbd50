// A usage history read from the transcript tree in one parallel pass.
#pragma once

#include "usage/history_range.h"
#include "usage/history_tally.h"
#include "usage/records.h"

#include <string>

namespace tidepool {

struct HistoryScan {
    HistoryTally tally;
    int64_t files = 0; // transcript files read
    int64_t bytes = 0; // their total size
    // The 5-hour and 7-day usage windows before the range's instant, from the same read of
    // each file: what scanWindowIn gives for them at that instant.
    WindowData w5h;
    WindowData w7d;
};

// The history of `range` from the tree below `root`, counted by the same line rules as the
// usage windows, and the two usage windows with it. Files last modified before the range are
// not opened.
HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range);

} // namespace tidepool
