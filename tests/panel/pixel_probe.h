// Helpers for looking at rendered widgets pixel by pixel.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tidepool::test {

// The widget drawn at its current size, one device pixel per logical pixel.
QImage renderWidget(QWidget& widget);

// True when each of red, green and blue differs by at most `tolerance` (0-255).
bool closeTo(const QColor& actual, const QColor& expected, int tolerance = 2);

// Writes the image as <name>.png into the build's shots folder for a person to look at.
void keepShot(const QImage& image, const QString& name);

// True when `font`, with the fallback fonts the system picks for it, has a real glyph for
// every character of `text`.
bool fontDrawsText(const QFont& font, const QString& text);

} // namespace tidepool::test
