// RFC 3339 internet date-times: a strict reader and the UTC writer.
#pragma once

#include "system/instant.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

enum class Fraction { required, forbidden, optional };

// Reads full-date "T" full-time with a zone designator (Z or ±hh:mm); nothing may follow.
// Fractions finer than a microsecond are truncated.
std::optional<Instant> parseRfc3339(std::string_view text, Fraction fraction);

// "YYYY-MM-DDTHH:MM:SS.mmmZ", the instant rounded down to the millisecond.
std::string formatRfc3339UtcMillis(Instant instant);

// The same with the local zone's offset ("+01:00") in place of Z.
std::string formatRfc3339LocalMillis(Instant instant);

} // namespace tidepool
