// The words about a usage window that the panel, the tooltip and the alerts share: its label, when
// it resets and when it runs out, in local time.
#pragma once

#include "system/instant.h"

#include <chrono>
#include <optional>
#include <string>

namespace tidepool {

// "5時間" and "7日間".
std::string label5h();
std::string label7d();

// "HH:mm" in the process's time zone (TZ honoured), preceded by the English short weekday
// ("Fri 14:20") when the instant's local date is not the local date of `now`.
std::string dayAndClockText(Instant instant, Instant now);

// "in 2 h 13 min": whole minutes left, rounded down. "in < 1 min" under a minute; "in 3 h" on
// the hour; from a day on, days and hours ("in 3 d 4 h", "in 6 d").
std::string untilText(std::chrono::seconds remaining);

// "resets 14:20 · in 2 h 13 min", with the weekday before the time when the reset is not today;
// empty for a reset at or before `now`, whose line is not shown.
std::string resetsText(std::optional<Instant> resetsAt, Instant now);

// "runs out 13:05", with the weekday when it is not today; empty without a projection.
std::string runsOutText(std::optional<Instant> projected, Instant now);

} // namespace tidepool
