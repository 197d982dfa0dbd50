// The ring gauge of one usage window.
#include "panel/arc_gauge.h"

#include "panel/gauge_text.h"
#include "panel/gradient_color.h"
#include "panel/panel_style.h"
#include "usage/fmt_tok.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tidepool {

namespace {

// Kept free around the content: the stroke is centred on the circle, so half its width falls
// outside RING_DIAMETER.
constexpr int OVERFLOW = ArcGauge::STROKE_ROOM;
constexpr double STACK_SPACING = 6.0;
constexpr double CENTRE_SPACING = 1.0;
constexpr double SPRING_RESPONSE = 0.6;
constexpr int ROLL_MILLISECONDS = 350;

// The part of the circle the arc covers: the colour ramp is flat outside 0..1, so the same
// number also gives the arc's colour.
double arcFraction(double value) {
    // std::clamp would pass a NaN through, since each of its comparisons is false.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

ArcGauge::ArcGauge(double value, const QString& label, int64_t tokens, int64_t messages,
                   QWidget* parent)
    : QWidget(parent), value_(value), label_(label), tokens_(tokens), messages_(messages),
      percentText_(gaugePercentText(value)), arc_(SPRING_RESPONSE), roll_(this) {
    // The first value is shown in place, with no motion from zero; the roll isn't started either.
    arc_.jumpTo(arcFraction(value));
    roll_.setObjectName("percentRoll");
    roll_.setStartValue(0.0);
    roll_.setEndValue(1.0);
    roll_.setDuration(ROLL_MILLISECONDS);
    roll_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&arc_, &SpringAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&roll_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The arc and the percent text move separately. A change too small to alter the text still moves
// the arc, while the roll starts only when the text differs.
void ArcGauge::setGauge(double value, const QString& label, int64_t tokens, int64_t messages) {
    const QString text = gaugePercentText(value);
    if (text != percentText_) {
        // The outgoing text must be kept before it is overwritten, as the roll draws both.
        previousPercentText_ = percentText_;
        percentText_ = text;
        // start() does nothing on a running animation, so a change that comes in mid-roll needs
        // the stop to begin again from 0.
        roll_.stop();
        roll_.start();
    }
    // Compared before tokens_ is overwritten below.
    const bool tokensChanged = tokens != tokens_;
    value_ = value;
    label_ = label;
    tokens_ = tokens;
    messages_ = messages;
    arc_.setTarget(arcFraction(value));
    // Off screen nobody sees the motion: arrive at once instead of spending frames on it.
    if (!isVisible()) {
        finishAnimations();
    }
    // Of the four values only the token count enters sizeHint(), so only its change needs a new
    // layout.
    if (tokensChanged) {
        updateGeometry();
    }
    update();
}

void ArcGauge::finishAnimations() {
    arc_.finish();
    // Once stopped, the roll counts as complete in paintCentreTexts().
    roll_.stop();
    previousPercentText_.clear();
    update();
}

QPointF ArcGauge::ringCentre() const {
    return {width() / 2.0, OVERFLOW + RING_DIAMETER / 2.0};
}

// The height adds up the same parts that ringCentre() and paintTokens() place, so a change to the
// spacing must reach all three. Fractions are rounded up so that the text isn't cut.
QSize ArcGauge::sizeHint() const {
    const QFontMetricsF tokenMetrics(gaugeTokenFont());
    const QString tokenText = QString::fromStdString(fmtTok(tokens_));
    const double contentWidth = std::max(RING_DIAMETER, tokenMetrics.horizontalAdvance(tokenText));
    const double contentHeight = RING_DIAMETER + STACK_SPACING + tokenMetrics.height();
    return {static_cast<int>(std::ceil(contentWidth)) + 2 * OVERFLOW,
            static_cast<int>(std::ceil(contentHeight)) + 2 * OVERFLOW};
}

void ArcGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintRing(painter);
    paintCentreTexts(painter);
    paintTokens(painter);
}

void ArcGauge::paintRing(QPainter& painter) const {
    const QPointF centre = ringCentre();
    const double radius = RING_DIAMETER / 2.0;
    const QRectF circle(centre.x() - radius, centre.y() - radius, RING_DIAMETER, RING_DIAMETER);

    QPen track(withOpacity(secondaryLabelColor(palette()), 0.15), RING_STROKE, Qt::SolidLine,
               Qt::FlatCap, Qt::MiterJoin);
    track.setMiterLimit(10.0);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    const double fraction = arc_.value();
    if (fraction <= 0.0) {
        return;
    }
    QPen arc(gradientColor(fraction), RING_STROKE, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    arc.setMiterLimit(10.0);
    painter.setPen(arc);
    // A full ring is drawn as a closed ellipse, which has no caps and no seam at twelve o'clock.
    if (fraction >= 1.0) {
        painter.drawEllipse(circle);
        return;
    }
    // Qt's angles run counter-clockwise from three o'clock: start at 90 degrees and sweep
    // negatively to grow clockwise from twelve o'clock.
    QPainterPath path;
    // Without this move the path would begin with a line from the origin to the arc. For a
    // fraction of 0.25 the sweep is -90 degrees, from twelve to three o'clock.
    path.arcMoveTo(circle, 90.0);
    path.arcTo(circle, 90.0, -360.0 * fraction);
    painter.drawPath(path);
}

void ArcGauge::paintCentreTexts(QPainter& painter) const {
    const QFont percentFont = gaugePercentFont(font());
    const QFont labelFont = gaugeLabelFont(font());
    const QFontMetricsF percentMetrics(percentFont);
    const QFontMetricsF labelMetrics(labelFont);
    const QPointF centre = ringCentre();
    const double blockHeight = percentMetrics.height() + CENTRE_SPACING + labelMetrics.height();
    // The two lines are centred as one block: with heights of 20 and 10 it is 20 + 1 + 10 = 31
    // high and starts 15.5 above the centre.
    const double top = centre.y() - blockHeight / 2.0;
    const QRectF percentLine(centre.x() - RING_DIAMETER / 2.0, top, RING_DIAMETER,
                             percentMetrics.height());
    const QRectF labelLine(centre.x() - RING_DIAMETER / 2.0,
                           top + percentMetrics.height() + CENTRE_SPACING, RING_DIAMETER,
                           labelMetrics.height());

    painter.setFont(labelFont);
    painter.setPen(secondaryLabelColor(palette()));
    painter.drawText(labelLine, Qt::AlignHCenter | Qt::AlignTop, label_);

    painter.save();
    painter.setFont(percentFont);
    // The text takes the colour of the new value at once, while the arc's colour follows its
    // animated fraction.
    painter.setPen(gradientColor(value_));
    // Glyphs on their way in or out are cut at the edges of the percent line, so they don't run
    // over the label. The restore() below lifts both this clip and the glyph opacity.
    painter.setClipRect(percentLine);
    const double progress =
        roll_.state() == QAbstractAnimation::Running ? roll_.currentValue().toDouble() : 1.0;
    const QString& from = previousPercentText_;
    const double baseline = percentLine.top() + percentMetrics.ascent();
    // Each text is centred by its own width, so the old and the new one may start at different
    // places. With a text 30 wide and 10 of it before the glyph, the glyph starts 5 left of the
    // centre.
    auto leftOf = [&](const QString& text, int index) {
        const double start = centre.x() - percentMetrics.horizontalAdvance(text) / 2.0;
        return start + percentMetrics.horizontalAdvance(text.left(index));
    };
    for (const RollingGlyph& glyph : rollingGlyphs(from, percentText_, progress)) {
        // The glyph's index counts in the text it comes from, so both its position and its
        // character must be taken from that one.
        const QString& text = glyph.ofTarget ? percentText_ : from;
        painter.setOpacity(glyph.opacity);
        // The rise is in line heights: 0 sits on the baseline, 1 is a whole line above it and -1 a
        // whole line below.
        painter.drawText(
            QPointF(leftOf(text, glyph.index), baseline - glyph.rise * percentMetrics.height()),
            text.mid(glyph.index, 1));
    }
    painter.restore();
}

void ArcGauge::paintTokens(QPainter& painter) const {
    const QFont tokenFont = gaugeTokenFont();
    const QFontMetricsF metrics(tokenFont);
    // The line spans the whole widget and not just the ring, since the token text may be wider
    // than the ring.
    const QRectF line(0, OVERFLOW + RING_DIAMETER + STACK_SPACING, width(), metrics.height());
    painter.setFont(tokenFont);
    painter.setPen(primaryLabelColor(palette()));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(fmtTok(tokens_)));
}

} // namespace tidepool
