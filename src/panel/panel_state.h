// What the panel shows: the model's snapshot, and what the panel derives from it at each rebuild.
#pragma once

#include "usage/records.h"

#include <QString>

#include <optional>

namespace tidepool {

struct PanelState {
    UsageData usage;
    bool isLoading = false;
    // The header's update line.
    QString updatedString;
    // What the reset lines count from, and the projected instants of running out: absent with
    // the local estimate, which has no reset instants, and the panel then has no reset lines.
    Instant now{};
    std::optional<Instant> projected5h, projected7d;
};

} // namespace tidepool
