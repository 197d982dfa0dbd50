// The footer's two symbols.
#include "panel/panel_icons.h"

#include <QIconEngine>
#include <QPainterPath>
#include <QPen>
#include <QtGlobal>

#include <algorithm>
#include <functional>

namespace tidepool {

namespace {

using SymbolPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// The pixels to draw for the size QIcon hands to QIconEngine::scaledPixmap: device pixels before
// Qt 6.8, the logical size from 6.8 on. Drawn at the logical size alone, the symbol would be
// blurred by the scale.
QSize devicePixelSize(const QSize& handedOver, [[maybe_unused]] qreal scale) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A request for 16 by 16 at scale 2 gives 32 by 32 pixels.
    return handedOver * scale;
#else
    return handedOver;
#endif
}

// Lets QIcon draw a symbol from a function instead of an image. Direct painting and both pixmap
// requests end in paint, which fits a centred square into the rectangle and calls the stored
// function.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(SymbolPainter paintSymbol, QColor color)
        : paintSymbol_(std::move(paintSymbol)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            // Scales the colour's own alpha, so an opaque symbol drops to 0.4 and a
            // half-transparent one to 0.2.
            color.setAlphaF(color.alphaF() * 0.4f);
        }
        // The symbol functions may change the pen and brush of a painter that belongs to the
        // caller, so its state is put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const double side = std::min(rect.width(), rect.height());
        // In a 20 by 16 rectangle the square has side 16 and starts 2 in from the left.
        const QRectF box(rect.x() + (rect.width() - side) / 2.0,
                         rect.y() + (rect.height() - side) / 2.0, side, side);
        paintSymbol_(*painter, box, color);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const QSize devicePixels = devicePixelSize(size, scale);
        QPixmap pixmap(devicePixels);
        // A new pixmap has undefined content, and the symbol covers only part of it.
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is altered and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), devicePixels), mode, state);
        }
        // Set after drawing, because the rectangle above is in device pixels; with a ratio of 2
        // already set, the symbol would come out twice too large.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(paintSymbol_, color_); }

private:
    SymbolPainter paintSymbol_;
    QColor color_;
};

} // namespace

void paintBarChartSymbol(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const double barWidth = 0.26 * s;
    // Three bars of 0.26 leave 0.22 of the width, so each gap is 0.11. In a box 100 wide the bars
    // start at 0, 37 and 74, and the last ends at 100.
    const double gap = (s - 3.0 * barWidth) / 2.0;
    const double heights[] = {0.45, 0.72, 1.0};
    const double radius = 0.07 * s;
    QPainterPath path;
    for (int i = 0; i < 3; ++i) {
        const double h = heights[i] * s;
        path.addRoundedRect(
            QRectF(box.left() + i * (barWidth + gap), box.bottom() - h, barWidth, h), radius,
            radius);
    }
    painter.fillPath(path, color);
}

void paintPowerSymbol(QPainter& painter, const QRectF& box, const QColor& color) {
    const double s = box.width();
    const double stroke = 0.12 * s;
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // This comes to 0.40 of the side; with half the stroke added the ring reaches 0.46 from its
    // centre, leaving 0.04 free at left and right.
    const double radius = 0.5 * s - stroke / 2.0 - 0.04 * s;
    const QPointF centre(box.center().x(), box.top() + 0.55 * s);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // The ring leaves 80 degrees open around twelve o'clock.
    QPainterPath ring;
    // Angles run anticlockwise from three o'clock. The arc starts at 50 degrees, right of the top,
    // and the negative sweep takes it clockwise round the bottom to 130. Moving there first avoids
    // a line from the path's origin.
    ring.arcMoveTo(circle, 90.0 - 40.0);
    ring.arcTo(circle, 90.0 - 40.0, -280.0);
    painter.drawPath(ring);
    // Starting half a stroke down lets the round cap just touch the top of the box.
    painter.drawLine(QPointF(centre.x(), box.top() + stroke / 2.0),
                     QPointF(centre.x(), centre.y()));
}

QIcon barChartIcon(const QColor& color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(paintBarChartSymbol, color));
}

QIcon powerIcon(const QColor& color) {
    return QIcon(new SymbolIconEngine(paintPowerSymbol, color));
}

} // namespace tidepool
