// A detached thread per read of another machine's folder, and the wait for it with a deadline.
#include "usage/other_folder_read.h"

#include "usage/window_budgets.h"

#include <utility>

namespace tidepool {

std::shared_ptr<OtherFolderRead> OtherFolderRead::start(std::string projectsDir,
                                                        std::string rateCache,
                                                        Ledgers::node_type ledger, Instant now,
                                                        CancelToken::Deadline deadline,
                                                        std::optional<TreeChanges> changes) {
    if (ledger.empty() && !projectsDir.empty()) {
        Ledgers made;
        made.try_emplace(projectsDir, WINDOW_7D_LENGTH.count());
        ledger = made.extract(made.begin());
    }
    // Detached: a thread blocked in a stuck mount must keep neither a load nor the program's
    // exit waiting. The caller's own cancel flag may be gone before it ends: stop() raises the
    // read's own.
    auto result = DetachedResult<Outcome>::start(
        [projectsDir = std::move(projectsDir), rateCache = std::move(rateCache),
         ledger = std::move(ledger), now, deadline,
         changes = std::move(changes)](const CancelToken& stop) mutable {
            Outcome outcome;
            if (!rateCache.empty()) {
                outcome.cache = readCachedRateLimits(rateCache);
            }
            const CancelToken bounded = stop.withDeadline(deadline);
            if (!ledger.empty() && changes) {
                ledger.mapped().update(projectsDir, now, *changes, bounded);
            } else if (!ledger.empty()) {
                ledger.mapped().update(projectsDir, now, bounded);
            }
            outcome.ledger = std::move(ledger);
            return outcome;
        });
    return std::shared_ptr<OtherFolderRead>(new OtherFolderRead(std::move(result)));
}

} // namespace tidepool
