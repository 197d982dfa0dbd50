// The tray's update line: when the snapshot was made and where its fractions come from.
#pragma once

#include "system/instant.h"

#include <string>

namespace tidepool {

// "HH:mm:ss  ·  API" or "HH:mm:ss  ·  local": the time of day of `updatedAt` in the process's
// time zone at the moment of the call (TZ honoured), the date playing no part.
std::string updatedText(Instant updatedAt, bool isAPISource);

} // namespace tidepool
