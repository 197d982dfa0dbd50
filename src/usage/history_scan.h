// A usage history read from the transcript tree in one parallel pass.
#pragma once

#include "usage/history_range.h"
#include "usage/history_tally.h"

#include <string>

namespace tidepool {

struct HistoryScan {
    HistoryTally tally;
    int64_t files = 0; // transcript files read
    int64_t bytes = 0; // their total size
};

// The history of `range` from the tree below `root`, counted by the same line rules as the
// usage windows. Files last modified before the range are not opened.
HistoryScan scanHistoryIn(const std::string& root, const HistoryRange& range);

} // namespace tidepool
