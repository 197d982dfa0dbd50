// The footer's two symbols, drawn with QPainter so that no icon theme is needed.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>

namespace tidepool {

// Three filled bars rising from left to right, standing on the bottom of `box`.
void paintBarChartSymbol(QPainter& painter, const QRectF& box, const QColor& color);
// A ring open at the top with a stroke down into the opening.
void paintPowerSymbol(QPainter& painter, const QRectF& box, const QColor& color);

// Icons that draw the symbols afresh at whatever size and pixel ratio they are asked for.
QIcon barChartIcon(const QColor& color);
QIcon powerIcon(const QColor& color);

} // namespace tidepool
