// What the panel shows: the model's snapshot, and what the panel derives from it at each rebuild.
#pragma once

#include "usage/accounts_usage.h"
#include "usage/records.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace tidepool {

struct PanelState {
    // The figures on show: those of accounts[selectedAccount] where there are accounts.
    UsageData usage;
    // Every account for the rows at the top; none with a single account, which has no rows.
    std::vector<AccountUsage> accounts;
    size_t activeAccount = 0;
    size_t selectedAccount = 0;
    bool isLoading = false;
    // The header's update line.
    QString updatedString;
    // What the reset lines count from, and the projected instants of running out: absent with
    // the local estimate, which has no reset instants, and the panel then has no reset lines.
    Instant now{};
    std::optional<Instant> projected5h, projected7d;
};

} // namespace tidepool
