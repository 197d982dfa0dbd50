// The header's busy indicator.
#include "panel/activity_spinner.h"

#include "panel/panel_style.h"

#include <QPainter>

namespace tidepool {

namespace {

constexpr int tickCount = 8;
constexpr int turnMilliseconds = 800;

} // namespace

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(layoutSide, layoutSide);
    turn_.setStartValue(0);
    turn_.setEndValue(tickCount);
    turn_.setDuration(turnMilliseconds);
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
    painter.scale(drawScale, drawScale);
    const int lead = turn_.currentValue().toInt() % tickCount;
    const QColor color = secondaryLabelColor(palette());
    const double side = layoutSide;
    QPen pen(color, side * 0.1, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < tickCount; ++i) {
        // The leading tick is the darkest; the ones behind it fade out.
        const int behind = (lead - i + tickCount) % tickCount;
        pen.setColor(withOpacity(color, 1.0 - 0.1 * behind));
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / tickCount);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

} // namespace tidepool
