// The panel's text styles and label colours, taken from the system font and the palette.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace tidepool {

QColor primaryLabelColor(const QPalette& palette);
// Text that steps back: the palette's placeholder role, which Qt makes from the text colour at
// half opacity unless a style says otherwise.
QColor secondaryLabelColor(const QPalette& palette);
// Lines between bands: the text colour at a tenth of its opacity.
QColor separatorColor(const QPalette& palette);
QColor withOpacity(QColor color, double opacity);

// Sizes relative to a 13-pixel body font: headline 13 semibold, caption 10, caption-2 10 medium.
QFont headlineFont(const QFont& system);
QFont captionFont(const QFont& system);
QFont caption2Font(const QFont& system);

// The gauge's fixed sizes, in pixels: the percentage 19 bold in a rounded family where one is
// installed, the label 9, the token total 11 semibold monospaced.
QFont gaugePercentFont(const QFont& system);
QFont gaugeLabelFont(const QFont& system);
QFont gaugeTokenFont();

} // namespace tidepool
