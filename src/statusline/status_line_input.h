// The rate limits in the JSON object that Claude Code hands its status-line command.
#pragma once

#include "usage/rate_limit_figures.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tidepool {

// Inputs longer than this are refused whole.
constexpr size_t STATUS_LINE_INPUT_LIMIT = 1024 * 1024;

struct StatusLineLimits {
    // What the input's `rate_limits` object holds of the members the cache keeps.
    RateLimitFigures figures;
    // `used_percentage` of `five_hour` and `seven_day` divided by 100; absent unless it is a
    // JSON number that a double holds.
    std::optional<double> fraction5h;
    std::optional<double> fraction7d;
};

// Absent when `json` is not one valid JSON object, its `rate_limits` carries neither figure, or
// a figure it carries is not a plausible percentage (isPlausiblePercent). Where a key repeats,
// its first occurrence counts, as for the cache reader.
std::optional<StatusLineLimits> parseStatusLineInput(std::string_view json);

} // namespace tidepool
