// Reading another machine's folder on a thread of its own, so that a stuck mount holds up only
// that thread and never the snapshot.
#pragma once

#include "system/cancel_token.h"
#include "system/detached_result.h"
#include "system/instant.h"
#include "usage/rate_limits_cache.h"
#include "usage/transcript_ledger.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tidepool {

// One read of a folder's rate-limit cache and transcripts. Its thread owns the read until it
// ends, however long a blocked open() or read() keeps it; whoever started it waits only until a
// deadline, and takes the results once it has ended.
class OtherFolderRead {
public:
    using Ledgers = std::map<std::string, TranscriptLedger>;

    // Reads the cache at `rateCache` and brings the ledger in `ledger` (a node of the ledgers,
    // empty for a folder not counted before) up to `now` from `projectsDir`, ending the scan
    // after the files in hand at `deadline`: by looking at what `changes` names when given, by
    // walking the tree otherwise. With `projectsDir` empty, reads the cache alone; with
    // `rateCache` empty, the transcripts alone. Runs at once
    // on the calling thread when no thread can be started.
    static std::shared_ptr<OtherFolderRead> start(std::string projectsDir, std::string rateCache,
                                                  Ledgers::node_type ledger, Instant now,
                                                  CancelToken::Deadline deadline,
                                                  std::optional<TreeChanges> changes = {});

    // Whether the read has ended, waiting for it until `until` at most.
    bool endedBy(std::chrono::steady_clock::time_point until) const {
        return result_.arrivedBy(until);
    }

    // Ends the scan after the files in hand, as the deadline does.
    void stop() const { result_.cancel(); }

    // Whether a load waited for the read until its deadline in vain (a mount that stopped
    // answering), and not only until it was cancelled: loads after it leave the folder out at
    // once until the read ends.
    void markOverdue() { overdue_.store(true, std::memory_order_relaxed); }
    bool overdue() const { return overdue_.load(std::memory_order_relaxed); }

    // Once ended: the cache as read, and the ledger brought up to date.
    const std::optional<CachedRateLimits>& cache() const { return result_.value().cache; }
    Ledgers::node_type takeLedger() { return std::move(result_.value().ledger); }

private:
    struct Outcome {
        std::optional<CachedRateLimits> cache;
        Ledgers::node_type ledger;
    };

    explicit OtherFolderRead(DetachedResult<Outcome> result) : result_(std::move(result)) {}

    DetachedResult<Outcome> result_;
    std::atomic<bool> overdue_{false};
};

} // namespace tidepool
