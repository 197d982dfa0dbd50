// Helpers for looking at rendered widgets pixel by pixel.
#include "pixel_probe.h"

#include <QDir>
#include <QGlyphRun>
#include <QLayout>
#include <QRawFont>
#include <QTextLayout>

#include <cstdlib>

namespace tidepool::test {

// Turns a widget into an image without showing it, and judges colours and fonts for the tests.
// Since the widget may never have been shown, its style and layout are applied by hand before it
// is rendered. The widget is drawn at its current size, so a caller that wants it fitted to its
// content resizes it first.
QImage renderWidget(QWidget& widget) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) {
        layout->activate();
    }
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool closeTo(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

void keepShot(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(TIDEPOOL_PANEL_SHOTS_DIR);
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool fontDrawsText(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype drawn = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            // Glyph 0 is the font's "missing character" box.
            if (glyph == 0) {
                return false;
            }
        }
        drawn += run.glyphIndexes().size();
    }
    // Each UTF-16 unit must be supported by at least one font used in the layout, which may
    // include fallback fonts and not just the one passed in.
    for (const QChar c : text) {
        bool supported = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            supported = supported || run.rawFont().supportsCharacter(c);
        }
        if (!supported) {
            return false;
        }
    }
    // Fewer glyphs than UTF-16 units counts as not drawn.
    return drawn >= text.size();
}

} // namespace tidepool::test
