// The snapshot for status bars: the tooltip text and waybar's custom-module object.
#pragma once

#include "usage/accounts_usage.h"
#include "usage/records.h"

#include <string>

namespace tidepool {

// Four lines joined by "\n": the tray title, the update line, then "5h <tokens> tokens" and
// "7d <tokens> tokens" in the tray's token format.
std::string barTooltipText(const UsageData& data);

// {"text": the tray title, "tooltip": barTooltipText, "class": the crab's mood, "percentage":
// the whole percent of the larger fraction}.
std::string waybarJson(const UsageData& data);

// With one account, barTooltipText of it. With several, a line per account (its name and
// percents, the shown one marked "•"), then the shown account's update line and tokens.
std::string barTooltipText(const AccountsSnapshot& snapshot);

// waybarJson of the shown account, its text accountsTitleText and its tooltip the one above.
std::string waybarJson(const AccountsSnapshot& snapshot);

} // namespace tidepool
