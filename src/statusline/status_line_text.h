// The one short line that the status-line command prints.
#pragma once

#include <optional>
#include <string>

namespace tidepool {

// "5h 42% · 7d 7%" from the service's fractions: whole percents, truncated; a figure that is
// absent is left out together with its label.
std::string statusLineText(std::optional<double> fraction5h, std::optional<double> fraction7d);

// The same for the local estimate, marked as such: "5h 12% · 7d 3% (est.)".
std::string estimateLineText(double fraction5h, double fraction7d);

} // namespace tidepool
