// The values the panel shows, read from the model at each rebuild.
#pragma once

#include "usage/records.h"

#include <QString>

#include <optional>

namespace tidepool {

struct PanelState {
    double fraction5h = 0.0;
    double fraction7d = 0.0;
    WindowData w5h;
    WindowData w7d;
    bool isLoading = false;
    QString updatedString;
    // The service's reset instants and the projected instants of running out; all absent with
    // the local estimate, whose panel then has no reset lines.
    std::optional<Instant> resets5h, resets7d, projected5h, projected7d;
    // What the reset lines count from.
    Instant now{};
};

} // namespace tidepool
