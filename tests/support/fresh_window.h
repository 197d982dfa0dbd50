// One window read by a fresh ledger: what a first refresh counts, to compare other reads with.
#pragma once

#include "system/instant.h"
#include "usage/records.h"
#include "usage/transcript_ledger.h"

#include <cstdint>
#include <string>

namespace tidepool::test {

// The window of `hours` hours before `now` from the tree below `root`, read in one update.
inline WindowData freshWindow(const std::string& root, int64_t hours, Instant now) {
    TranscriptLedger ledger(hours);
    ledger.update(root, now);
    return ledger.tally(hours);
}

} // namespace tidepool::test
