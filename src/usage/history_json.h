// A usage history and the current snapshot as one JSON object, for the dashboard page.
#pragma once

#include "usage/history_range.h"
#include "usage/history_scan.h"
#include "usage/records.h"

#include <cstddef>
#include <string>

namespace tidepool {

// The members are listed in the README's section on --history. At most `topSessions` sessions
// are written, largest first.
std::string historyJson(const HistoryRange& range, const HistoryScan& scan,
                        const UsageData& snapshot, size_t topSessions);

// One account's history and snapshot.
struct AccountHistory {
    std::string name;
    std::string folder;
    HistoryScan scan;
    UsageData snapshot;
};

// historyJson's members for the shown account, then "account" (its name) and "accounts": for
// each account {"name", "folder", "history": historyJson's members for it}.
std::string accountsHistoryJson(const HistoryRange& range,
                                const std::vector<AccountHistory>& accounts, size_t shown,
                                size_t topSessions);

} // namespace tidepool
