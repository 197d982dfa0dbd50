// One window's usage: a fresh ledger over the projects folder or any given tree.
#include "usage/scan_window.h"

#include "usage/settings.h"
#include "usage/transcript_ledger.h"

namespace tidepool {

WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now,
                        const CancelToken& cancel) {
    TranscriptLedger ledger(hours);
    ledger.update(root, now, cancel);
    return ledger.tally(hours);
}

WindowData scanWindow(int64_t hours) {
    return scanWindowIn(projectsDir(), hours, currentInstant());
}

} // namespace tidepool
