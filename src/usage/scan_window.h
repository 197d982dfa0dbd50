// The usage of one rolling window, read from the transcript tree.
#pragma once

#include "system/cancel_token.h"
#include "system/instant.h"
#include "usage/records.h"

#include <cstdint>
#include <string>

namespace tidepool {

// The window of `hours` hours before `now`, from the tree below `root`. Once `cancel` is raised
// the scan ends after the files in hand, and what it returns is partial.
WindowData scanWindowIn(const std::string& root, int64_t hours, Instant now,
                        const CancelToken& cancel = {});

} // namespace tidepool
