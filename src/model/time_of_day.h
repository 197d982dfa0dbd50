// The time of day of an instant as "HH:mm:ss" in the current time zone.
#pragma once

#include "system/instant.h"

#include <QString>

namespace tidepool {

// Hours 00 to 23, minutes and seconds, two digits each; the date plays no part. The time zone
// is the process's current one at the moment of the call. Main thread only.
QString timeOfDayText(Instant instant);

} // namespace tidepool
