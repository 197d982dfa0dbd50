// The usage of one rolling window, read from the transcript tree.
#pragma once

#include "system/instant.h"
#include "usage/records.h"

#include <cstdint>
#include <string>

namespace tidepool {

// The last `hours` hours before now, from PROJECTS_DIR.
WindowData scanWindow(int64_t hours);

// The window of `hours` hours before `now`, from the tree below `root`.
WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now);

} // namespace tidepool
