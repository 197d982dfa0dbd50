// The time of day of an instant as "HH:mm:ss" or "HH:mm" in the current time zone.
#pragma once

#include "system/instant.h"

#include <QString>

namespace tidepool {

// Hours 00 to 23, minutes and seconds, two digits each; the date plays no part. The time zone
// is the process's current one at the moment of the call. Main thread only.
QString timeOfDayText(Instant instant);

// "HH:mm" in the current time zone.
QString clockText(Instant instant);

// clockText, preceded by the English short weekday ("Fri 14:20") when the instant's local date
// is not the local date of `now`.
QString dayAndClockText(Instant instant, Instant now);

} // namespace tidepool
