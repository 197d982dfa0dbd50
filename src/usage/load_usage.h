// One complete usage snapshot: both windows and both fractions.
#pragma once

#include "system/cancel_token.h"
#include "usage/records.h"
#include "usage/transcript_ledger.h"

#include <mutex>
#include <string>

namespace tidepool {

// from projectsDir() and rateCache(). Blocks while the files are read; never fails. Once `cancel`
// is raised the scans end after the files in hand, and the snapshot is partial.
UsageData loadUsage(const CancelToken& cancel = {});

UsageData loadUsageFrom(const std::string& projectsDir, const std::string& rateCache,
                        const CancelToken& cancel = {});

// Brings `ledger` up to now, reading only what changed since its last update, and makes the
// snapshot from it and the cache: the same snapshot as loadUsageFrom at that instant.
UsageData loadUsageWith(TranscriptLedger& ledger, const std::string& projectsDir,
                        const std::string& rateCache, const CancelToken& cancel = {});

// The snapshot of two windows already counted, with the rate-limit cache at `rateCache`.
UsageData usageOf(WindowData w5h, WindowData w7d, const std::string& rateCache);

// Snapshots from one ledger kept from load to load. Loads may come from any thread; they run one
// at a time, so a superseded load still finishing delays the next one only until its files in
// hand are read.
class IncrementalUsage {
public:
    // from projectsDir() and rateCache().
    IncrementalUsage();
    IncrementalUsage(std::string projectsDir, std::string rateCache);

    UsageData load(const CancelToken& cancel = {});

private:
    const std::string projectsDir_;
    const std::string rateCache_;
    std::mutex lock_;
    TranscriptLedger ledger_;
};

} // namespace tidepool
