// The gauge's percentage text and the rolling of its digits when it changes.
#pragma once

#include <QString>

#include <vector>

namespace tidepool {

// The fraction's whole percent (wholePercent), then "%": 0.29 gives "29%".
QString gaugePercentText(double value);

// One character drawn while the text rolls from one number to the next.
struct RollingGlyph {
    bool ofTarget = true; // a character of the new text, else of the old one
    int index = 0;        // its position within that text
    double rise = 0.0;    // upward shift in line heights; negative means below its place
    double opacity = 1.0;
};

// What to draw `progress` (0 to 1) of the way from `from` to `to`. Characters are paired from
// the right, so the "%" and unchanged low digits stay in place; a changed character moves up
// out of its place while its successor moves up into it from below, as when counting up.
std::vector<RollingGlyph> rollingGlyphs(const QString& from, const QString& to, double progress);

} // namespace tidepool
