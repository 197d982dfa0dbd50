// The thin usage bar of a detail section.
#include "panel/usage_bar.h"

#include "panel/panel_style.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tidepool {

namespace {

// Draws a rounded track with a fill whose width and colour ease to new values together. setFill
// records where the motion starts and ends, ease_ runs a progress value from 0 to 1, and each tick
// only asks for a repaint. The paint then blends the two ends by that progress through shownFill
// and shownColor. While ease_ is not running, both return the target, so the "to" values are what
// the bar shows at rest.
constexpr double CORNER_RADIUS = 3.0;
constexpr int EASE_MILLISECONDS = 400;

QColor mixed(const QColor& from, const QColor& to, double t) {
    auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

void fillRoundedBar(QPainter& painter, const QRectF& rect, const QColor& color) {
    // A radius above half a side would not fit. At a height of 5 the cap is 2.5, and a fill 2
    // pixels wide gets a radius of 1.
    const double radius = std::min({CORNER_RADIUS, rect.width() / 2.0, rect.height() / 2.0});
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

double usageBarFill(double fraction) {
    // Written as a negated comparison so that NaN also gives an empty bar; a plain "fraction <= 0"
    // would let it through.
    if (!(fraction > 0.0)) {
        return 0.0;
    }
    return std::min(fraction, 1.0);
}

UsageBar::UsageBar(double fraction, const QColor& color, QWidget* parent)
    : QWidget(parent), fromFill_(usageBarFill(fraction)), toFill_(fromFill_), fromColor_(color),
      toColor_(color) {
    // Start and end of the progress, not of the fill: one animation can then drive both width and
    // colour.
    ease_.setStartValue(0.0);
    ease_.setEndValue(1.0);
    ease_.setDuration(EASE_MILLISECONDS);
    ease_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&ease_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void UsageBar::setFill(double fraction, const QColor& color) {
    const double fill = usageBarFill(fraction);
    // Compared with the target, not with what is shown, so repeating the same values in mid-flight
    // does not restart the motion. Fractions of 1.2 and 1.5 both cap at 1 and count as equal.
    if (fill == toFill_ && color == toColor_) {
        return;
    }
    // Start from what is on screen now, so a change in mid-flight does not jump.
    fromFill_ = shownFill();
    fromColor_ = shownColor();
    // The targets may change only after both shown values are read, since those are blended from
    // the old targets. Reading them after stop() would give the target instead of the point in
    // mid-flight.
    toFill_ = fill;
    toColor_ = color;
    ease_.stop();
    // Off screen nobody sees the motion: arrive at once instead of spending frames on it.
    if (isVisible()) {
        ease_.start();
    } else {
        finishAnimations();
    }
    update();
}

void UsageBar::finishAnimations() {
    ease_.stop();
    fromFill_ = toFill_;
    fromColor_ = toColor_;
    update();
}

double UsageBar::shownFill() const {
    if (ease_.state() != QAbstractAnimation::Running) {
        return toFill_;
    }
    const double t = ease_.currentValue().toDouble();
    // From 0.2 to 0.6 at progress 0.5 this gives 0.4.
    return fromFill_ + (toFill_ - fromFill_) * t;
}

QColor UsageBar::shownColor() const {
    if (ease_.state() != QAbstractAnimation::Running) {
        return toColor_;
    }
    return mixed(fromColor_, toColor_, ease_.currentValue().toDouble());
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), BAR_HEIGHT);
    // The placeholder colour's own alpha is multiplied by 0.15, so the track stays fainter than
    // secondary text.
    fillRoundedBar(painter, track, withOpacity(secondaryLabelColor(palette()), 0.15));
    const double fillWidth = shownFill() * width();
    if (fillWidth > 0.0) {
        fillRoundedBar(painter, QRectF(0, 0, fillWidth, BAR_HEIGHT), shownColor());
    }
}

} // namespace tidepool
