// The thin usage bar of a detail section: a track and a fill as wide as the fraction used.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace tidepool {

// The fill's share of the bar: the fraction capped at 1, and no fill for none or less.
double usageBarFill(double fraction);

class UsageBar : public QWidget {
    Q_OBJECT
public:
    UsageBar(double fraction, const QColor& color, QWidget* parent = nullptr);

    // On screen, a changed fraction or colour moves the fill there with a 0.4-second ease-out;
    // off screen the bar takes it at once.
    void setFill(double fraction, const QColor& color);
    void finishAnimations();

    static constexpr int BAR_HEIGHT = 5;

    QSize sizeHint() const override { return {0, BAR_HEIGHT}; }
    QSize minimumSizeHint() const override { return {0, BAR_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double shownFill() const;
    QColor shownColor() const;

    double fromFill_;
    double toFill_;
    QColor fromColor_;
    QColor toColor_;
    QVariantAnimation ease_;
};

} // namespace tidepool
