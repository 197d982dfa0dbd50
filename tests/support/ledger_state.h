// What a ledger counted as a value, for tests that change it and hand it back to a ledger.
#pragma once

#include "usage/transcript_ledger.h"

namespace tidepool::test {

LedgerState ledgerStateOf(const TranscriptLedger& ledger);

} // namespace tidepool::test
