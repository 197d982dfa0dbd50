// The usage colour ramp: green at no use, red from the full budget on.
#pragma once

#include <QColor>

namespace tidepool {

// HSB colour with hue (1 - min(fraction, 1)) * 0.33, or 0.33 for a fraction at or below 0;
// saturation 0.55, brightness 0.68, opaque. A NaN counts as no use.
QColor gradientColor(double fraction);

} // namespace tidepool
