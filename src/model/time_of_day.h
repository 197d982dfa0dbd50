// The time of day of an instant as "HH:mm", with the weekday off today, in the current time zone.
#pragma once

#include "system/instant.h"

#include <QString>

namespace tidepool {

// "HH:mm" in the current time zone.
QString clockText(Instant instant);

// clockText, preceded by the English short weekday ("Fri 14:20") when the instant's local date
// is not the local date of `now`.
QString dayAndClockText(Instant instant, Instant now);

} // namespace tidepool
