// The header's busy indicator: a ring of fading ticks that turns while it is visible.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tidepool {

class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);

    // The space the spinner takes in a row; it is drawn smaller, scaled by DRAW_SCALE about its
    // centre, without changing that space.
    static constexpr int LAYOUT_SIDE = 20;
    static constexpr double DRAW_SCALE = 0.6;

    QSize sizeHint() const override { return {LAYOUT_SIDE, LAYOUT_SIDE}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation turn_;
};

} // namespace tidepool
