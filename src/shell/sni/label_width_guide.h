// The text that tells StatusNotifierItem hosts how wide the status label may grow.
#pragma once

#include <QString>

namespace tidepool {

// The guide for titles of the "12%·50%" form.
inline constexpr char16_t DEFAULT_LABEL_WIDTH_GUIDE[] = u"100%·100%";

// DEFAULT_LABEL_WIDTH_GUIDE while every run of digits in `title` has at most three digits; a title
// with a longer run (a fraction past 999 %) gives the title with each digit run replaced by a
// "1" and zeros, at least three digits long, so the host widens the label instead of clipping.
QString labelWidthGuideFor(const QString& title);

} // namespace tidepool
