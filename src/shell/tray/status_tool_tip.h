// The status item's tooltip text under its title, the same for every backend.
#pragma once

#include "system/instant.h"
#include "usage/accounts_usage.h"

#include <QString>

#include <optional>
#include <vector>

namespace tidepool {

// `updatedString`, then one line per reset still ahead of `now`: "5時間 resets 14:20" and
// "7日間 resets Mon 16:07" (local time, the weekday only when the reset is not today). With two
// accounts or more, then accountLineText of each account on a line of its own.
QString statusToolTipText(const QString& updatedString, std::optional<Instant> resets5h,
                          std::optional<Instant> resets7d, Instant now,
                          const std::vector<AccountUsage>& accounts = {});

class StatsModel;

// The same from the model's values for its shown account, now.
QString statusToolTipText(const StatsModel& model);

} // namespace tidepool
