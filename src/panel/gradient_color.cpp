// The usage colour ramp.
#include "panel/gradient_color.h"

#include <algorithm>

namespace tidepool {

QColor gradientColor(double fraction) {
    const double capped = std::min(fraction, 1.0);
    // Written as "not above 0" so that a NaN also takes the green end.
    const double hue = !(fraction > 0.0) ? 0.33 : (1.0 - capped) * 0.33;
    return QColor::fromHsvF(static_cast<float>(hue), 0.55f, 0.68f, 1.0f);
}

} // namespace tidepool
