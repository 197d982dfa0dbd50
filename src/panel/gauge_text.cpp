// The gauge's percentage text and the rolling of its digits.
#include "panel/gauge_text.h"

#include "usage/percent_text.h"

#include <algorithm>

namespace tidepool {

// Turns a gauge value into its text and, for a change between two texts, works out which
// characters to draw at a given progress, keeping no state between calls.
QString gaugePercentText(double value) {
    return QString::number(static_cast<qlonglong>(wholePercent(value))) + QLatin1Char('%');
}

std::vector<RollingGlyph> rollingGlyphs(const QString& from, const QString& to, double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    std::vector<RollingGlyph> glyphs;
    const qsizetype slotCount = std::max(from.size(), to.size());
    for (qsizetype slot = 0; slot < slotCount; ++slot) {
        const qsizetype inFrom = from.size() - 1 - slot;
        const qsizetype inTo = to.size() - 1 - slot;
        const bool hasFrom = inFrom >= 0;
        const bool hasTo = inTo >= 0;
        // From "9%" to "10%" at progress 0.25, the "%" stays put, the "9" has risen 0.25 at
        // opacity 0.75, and "0" and "1" sit 0.75 below at opacity 0.25.
        if (hasFrom && hasTo && from[inFrom] == to[inTo]) {
            glyphs.push_back({true, static_cast<int>(inTo), 0.0, 1.0});
            continue;
        }
        // At full progress the old characters drop out and the new text stands in place.
        if (hasFrom && p < 1.0) {
            glyphs.push_back({false, static_cast<int>(inFrom), p, 1.0 - p});
        }
        if (hasTo) {
            glyphs.push_back({true, static_cast<int>(inTo), p - 1.0, p});
        }
    }
    return glyphs;
}

} // namespace tidepool
