// The ring gauge of one usage window: the arc, its percentage and label, the token total.
#pragma once

#include "panel/spring_animation.h"

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>

namespace tidepool {

class ArcGauge : public QWidget {
    Q_OBJECT
public:
    ArcGauge(double value, const QString& label, int64_t tokens, int64_t messages,
             QWidget* parent = nullptr);

    // New values. On screen, a changed value moves the arc with its spring and rolls the
    // percentage; off screen the gauge takes them at once.
    void setGauge(double value, const QString& label, int64_t tokens, int64_t messages);
    // Ends every running animation at its final state.
    void finishAnimations();

    double value() const { return value_; }
    int64_t messages() const { return messages_; }
    // Where the ring is centred, in widget coordinates; its radius is RING_DIAMETER / 2.
    QPointF ringCentre() const;

    static constexpr double RING_DIAMETER = 88.0;
    static constexpr double RING_STROKE = 9.0;
    // The stroke is centred on the circle, so it reaches half its width beyond the ring's
    // frame; the widget keeps this much room on every side of its content.
    static constexpr int STROKE_ROOM = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintRing(QPainter& painter) const;
    void paintCentreTexts(QPainter& painter) const;
    void paintTokens(QPainter& painter) const;

    double value_;
    QString label_;
    int64_t tokens_;
    int64_t messages_;
    QString percentText_;
    QString previousPercentText_;
    SpringAnimation arc_;
    QVariantAnimation roll_;
};

} // namespace tidepool
