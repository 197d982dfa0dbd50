// What the user's tidepool.conf sets for the usage figures: other machines and the estimate.
#pragma once

#include "system/ini_file.h"

#include <string>
#include <vector>

namespace tidepool {

struct UsageConfig {
    // [machines] folders: other machines' Claude folders, as written.
    std::vector<std::string> machineFolders;
    // [estimate] calibrate: whether the local estimate may divide by budgets learnt from the
    // service's last figures.
    bool calibrate = true;
};

// $XDG_CONFIG_HOME/tidepool/tidepool.conf, or ~/.config/tidepool/tidepool.conf; empty when
// there is no home directory either.
std::string tidepoolConfPath();

// A key that is absent or holds anything else keeps its default.
UsageConfig usageConfigFrom(const IniFile& file);

// From tidepoolConfPath(), read now; the defaults when it is absent or cannot be read.
UsageConfig readUsageConfig();

} // namespace tidepool
