// The panel's text styles and label colours.
#include "panel/panel_style.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tidepool {

namespace {

// Derives the panel's fonts and label colours from the system font and palette that callers pass
// in. The text styles go through scaled, which multiplies the system font's resolved pixel size,
// so they follow the user's font setting; the gauge styles go through sized, which sets a fixed
// pixel size. Both change a copy, so attributes other than size and weight carry over from the
// font given.
QFont scaled(const QFont& system, double factor, QFont::Weight weight) {
    QFont font = system;
    // QFontInfo resolves a pixel size even for a font set in points, where QFont::pixelSize()
    // would give -1.
    const int pixels = QFontInfo(system).pixelSize();
    // With a 13-pixel system font, 10/13 gives 10. The floor of 1 matters because Qt refuses pixel
    // sizes of zero or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * factor))));
    font.setWeight(weight);
    return font;
}

QFont sized(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QString installedRoundedFamily() {
    static const QStringList candidates = {
        "SF Pro Rounded", "Nunito",    "M PLUS Rounded 1c", "Rounded Mplus 1c",
        "Varela Round",   "Quicksand", "Comfortaa",         "Arial Rounded MT Bold",
    };
    const QStringList installed = QFontDatabase::families();
    // The candidates stand in order of preference, so the first one installed wins whatever order
    // the database lists its families in.
    for (const QString& family : candidates) {
        if (installed.contains(family)) {
            return family;
        }
    }
    return {};
}

} // namespace

QColor primaryLabelColor(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondaryLabelColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor separatorColor(const QPalette& palette) {
    return withOpacity(palette.color(QPalette::WindowText), 0.1);
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha the colour already has: 0.5 at opacity 0.15 becomes 0.075.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QFont headlineFont(const QFont& system) {
    return scaled(system, 1.0, QFont::DemiBold);
}

QFont captionFont(const QFont& system) {
    return scaled(system, 10.0 / 13.0, QFont::Normal);
}

QFont caption2Font(const QFont& system) {
    return scaled(system, 10.0 / 13.0, QFont::Medium);
}

QFont gaugePercentFont(const QFont& system) {
    QFont font = sized(system, 19, QFont::Bold);
    const QString rounded = installedRoundedFamily();
    if (!rounded.isEmpty()) {
        // The system family stays second, so characters the rounded family lacks fall back to it.
        font.setFamilies({rounded, system.family()});
    }
    return font;
}

QFont gaugeLabelFont(const QFont& system) {
    return sized(system, 9, QFont::Normal);
}

QFont gaugeTokenFont() {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11, QFont::DemiBold);
}

} // namespace tidepool
