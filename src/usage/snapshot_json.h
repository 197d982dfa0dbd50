// A usage snapshot as one JSON object, for scripts and status bars.
#pragma once

#include "usage/accounts_usage.h"
#include "usage/records.h"

#include <string>

namespace tidepool {

// {"pct5h", "pct7d", "isAPISource", "updatedAt", "menuTitle", "w5h", "w7d", "resets5h",
// "resets7d", "projected5h", "projected7d", "budget5h", "budget7d", "budgetSource"}; each window as
// {"tokens", "messages", "byModel":
// [{"name", "tokens"}]}; the last four RFC 3339 UTC instants with milliseconds or null, the
// projections taken at updatedAt.
std::string snapshotJson(const UsageData& data);

// snapshotJson of the shown account, followed by "account" (its name; null when there is one
// account) and "accounts": for each account {"name", "folder", "pct5h",
// "pct7d", "isAPISource", "menuTitle", "budget5h", "budget7d", "budgetSource", "newestLineAt"
// (RFC 3339 UTC with milliseconds, or null)}. The one account of a configuration without account
// groups gives snapshotJson alone.
std::string accountsSnapshotJson(const AccountsSnapshot& snapshot);

} // namespace tidepool
