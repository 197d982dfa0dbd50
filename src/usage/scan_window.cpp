// One window's usage: a fresh ledger over a transcript tree.
#include "usage/scan_window.h"

#include "usage/transcript_ledger.h"

namespace tidepool {

WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now,
                        const CancelToken& cancel) {
    TranscriptLedger ledger(hours);
    ledger.update(root, now, cancel);
    return ledger.tally(hours);
}

} // namespace tidepool
