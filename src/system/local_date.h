// Local date-times of the pattern "yyyy-MM-dd'T'HH:mm:ss.SSSSSS", read in the process's time zone.
#pragma once

#include "system/instant.h"

#include <optional>
#include <string_view>

namespace tidepool {

// Exactly six fraction digits and no zone designator. The zone is the one in force now
// (TZ honoured); a time in a daylight-saving gap or overlap is resolved as mktime resolves it.
std::optional<Instant> parseLocalMicros(std::string_view text);

} // namespace tidepool
