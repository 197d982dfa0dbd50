// The values the panel shows, read from the model at each rebuild.
#pragma once

#include "usage/records.h"

#include <QString>

namespace tidepool {

struct PanelState {
    double pct5h = 0.0;
    double pct7d = 0.0;
    WindowData w5h;
    WindowData w7d;
    bool isLoading = false;
    QString updatedString;
};

} // namespace tidepool
