// A detached thread per read of another machine's folder, and the wait for it with a deadline.
#include "usage/other_folder_read.h"

#include "system/detached_worker.h"
#include "usage/window_budgets.h"

#include <utility>

namespace tidepool {

std::shared_ptr<OtherFolderRead> OtherFolderRead::start(std::string projectsDir,
                                                        std::string rateCache,
                                                        Ledgers::node_type ledger, Instant now,
                                                        CancelToken::Deadline deadline,
                                                        std::optional<TreeChanges> changes) {
    std::shared_ptr<OtherFolderRead> read(new OtherFolderRead());
    read->ledger_ = std::move(ledger);
    if (read->ledger_.empty() && !projectsDir.empty()) {
        Ledgers made;
        made.try_emplace(projectsDir, WINDOW_7D_LENGTH.count());
        read->ledger_ = made.extract(made.begin());
    }
    const auto work = [read, projectsDir, rateCache, now, deadline, changes] {
        read->run(projectsDir, rateCache, now, deadline, changes);
    };
    // Detached: a thread blocked in a stuck mount must keep neither a load nor the program's
    // exit waiting; it holds its own share of what it writes to.
    if (!startDetachedWorker(work)) {
        work();
    }
    return read;
}

void OtherFolderRead::run(const std::string& projectsDir, const std::string& rateCache, Instant now,
                          CancelToken::Deadline deadline,
                          const std::optional<TreeChanges>& changes) {
    // The caller's own cancel flag may be gone before this ends: the read has a flag of its own.
    std::optional<CachedRateLimits> cache;
    if (!rateCache.empty()) {
        cache = readCachedRateLimits(rateCache);
    }
    const CancelToken bounded = CancelToken(&stop_).withDeadline(deadline);
    if (!ledger_.empty() && changes) {
        ledger_.mapped().update(projectsDir, now, *changes, bounded);
    } else if (!ledger_.empty()) {
        ledger_.mapped().update(projectsDir, now, bounded);
    }
    const std::lock_guard hold(lock_);
    cache_ = std::move(cache);
    ended_ = true;
    endedSignal_.notify_all();
}

bool OtherFolderRead::endedBy(std::chrono::steady_clock::time_point until) {
    std::unique_lock hold(lock_);
    return endedSignal_.wait_until(hold, until, [this] { return ended_; });
}

} // namespace tidepool
