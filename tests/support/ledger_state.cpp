// Copies a ledger's counts out through its keeping interface.
#include "support/ledger_state.h"

namespace tidepool::test {

LedgerState ledgerStateOf(const TranscriptLedger& ledger) {
    LedgerState state{ledger.keptHours(), ledger.now(), ledger.models(), {}};
    ledger.forEachCounted([&state](uint64_t device, uint64_t inode, const LedgerFile& counted) {
        state.files.push_back({device, inode, counted});
    });
    return state;
}

} // namespace tidepool::test
