// The value records of one usage snapshot.
#pragma once

#include "system/instant.h"
#include "usage/window_budgets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// One model's token total within one window.
struct ModelUsage {
    std::string name;
    int64_t tokens = 0;
};

struct WindowData {
    int64_t tokens = 0;
    int64_t messages = 0;
    std::vector<ModelUsage> byModel; // largest token total first
};

struct UsageData {
    double fraction5h = 0.0;
    double fraction7d = 0.0;
    WindowData w5h;
    WindowData w7d;
    bool isAPISource = false;
    Instant updatedAt = currentInstant();
    // When the service's windows reset, as its cache reports them; the local estimate has none.
    std::optional<Instant> resets5h, resets7d;
    // What the local estimate divides the window's tokens by: the fixed budgets, or those learnt
    // from the service's last figures (budgetFromService).
    double budget5h = LIMIT_5H;
    double budget7d = LIMIT_7D;
    bool budgetFromService = false;
    // The machines whose folders were counted, this one included.
    int64_t machines = 1;
    // Other machines' folders whose reading did not end in time, as tidepool.conf lists them:
    // nothing of them counts in this snapshot.
    std::vector<std::string> leftOut;
    // The newest line counted in the 7-day window; absent when there is none or the count does
    // not know it.
    std::optional<Instant> newestLine;
};

} // namespace tidepool
