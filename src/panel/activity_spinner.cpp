// The header's busy indicator.
#include "panel/activity_spinner.h"

#include "panel/panel_style.h"

#include <QPainter>

namespace tidepool {

namespace {

constexpr int TICK_COUNT = 8;
constexpr int TURN_MILLISECONDS = 800;

} // namespace

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(LAYOUT_SIDE, LAYOUT_SIDE);
    turn_.setStartValue(0);
    // The end is TICK_COUNT and not the last tick's index, so that each tick leads for an equal
    // share of the turn: 800 / 8 = 100 ms.
    turn_.setEndValue(TICK_COUNT);
    turn_.setDuration(TURN_MILLISECONDS);
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ActivitySpinner::showEvent(QShowEvent*) {
    turn_.start();
}

void ActivitySpinner::hideEvent(QHideEvent*) {
    turn_.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(DRAW_SCALE, DRAW_SCALE);
    // The remainder brings the end value 8 back to tick 0.
    const int lead = turn_.currentValue().toInt() % TICK_COUNT;
    const QColor color = secondaryLabelColor(palette());
    const double side = LAYOUT_SIDE;
    QPen pen(color, side * 0.1, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < TICK_COUNT; ++i) {
        // The leading tick is the darkest; the ones behind it fade out.
        const int behind = (lead - i + TICK_COUNT) % TICK_COUNT;
        pen.setColor(withOpacity(color, 1.0 - 0.1 * behind));
        painter.setPen(pen);
        // Saved and restored for each tick, since rotations would otherwise add up.
        painter.save();
        painter.rotate(360.0 * i / TICK_COUNT);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace tidepool
