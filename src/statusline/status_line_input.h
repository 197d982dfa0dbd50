// The rate limits in the JSON object that Claude Code hands its status-line command.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

// Inputs longer than this are refused whole.
constexpr size_t STATUS_LINE_INPUT_LIMIT = 1024 * 1024;

struct StatusLineLimits {
    // The input's `rate_limits` object exactly as it was written.
    std::string rateLimitsJson;
    // `used_percentage` of `five_hour` and `seven_day` divided by 100; absent unless it is a
    // JSON number that a double holds.
    std::optional<double> fraction5h;
    std::optional<double> fraction7d;
};

// A `used_percentage` outside this range is no percentage: after /clear the service has been
// seen to send a window's `resets_at` there. Above 100 is real (extra usage).
constexpr double PLAUSIBLE_PERCENT_MIN = 0;
constexpr double PLAUSIBLE_PERCENT_MAX = 1000;

// Absent when `json` is not one valid JSON object, its `rate_limits` carries neither figure, or
// a figure it carries is not a plausible percentage. Where a key repeats, its first occurrence
// counts, as for the cache reader.
std::optional<StatusLineLimits> parseStatusLineInput(std::string_view json);

} // namespace tidepool
