// The snapshot for status bars: the tooltip text and waybar's custom-module object.
#pragma once

#include "usage/records.h"

#include <string>

namespace tidepool {

// Four lines joined by "\n": the tray title, the update line, then "5h <tokens> tokens" and
// "7d <tokens> tokens" in the tray's token format.
std::string barTooltipText(const UsageData& data);

// {"text": the tray title, "tooltip": barTooltipText, "class": the crab's mood, "percentage":
// the whole percent of the larger fraction}.
std::string waybarJson(const UsageData& data);

} // namespace tidepool
