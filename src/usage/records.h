// The value records of one usage snapshot.
#pragma once

#include "system/instant.h"
#include "system/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// One model's token total within one window. Each record made gets a fresh id.
struct ModelUsage {
    ModelUsage(std::string name, int64_t tokens);

    Uuid id;
    std::string name;
    int64_t tokens;
};

struct WindowData {
    int64_t tokens = 0;
    int64_t messages = 0;
    std::vector<ModelUsage> byModel; // largest token total first
};

struct UsageData {
    double pct5h = 0.0;
    double pct7d = 0.0;
    WindowData w5h;
    WindowData w7d;
    bool isAPISource = false;
    Instant updatedAt = currentInstant();
    // When the service's windows reset, as its cache reports them; the local estimate has none.
    std::optional<Instant> resets5h, resets7d;
};

} // namespace tidepool
