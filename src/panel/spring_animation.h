// A number that follows its target with a critically damped spring, driven by Qt's animation
// clock.
#pragma once

#include "panel/spring.h"

#include <QAbstractAnimation>

namespace tidepool {

class SpringAnimation : public QAbstractAnimation {
    Q_OBJECT
public:
    explicit SpringAnimation(double response, QObject* parent = nullptr);

    double value() const { return state_.position; }

    // Starts moving toward `target` from wherever the spring is now, keeping its velocity.
    void setTarget(double target);
    // Puts the spring at rest at `value` without motion.
    void jumpTo(double value);
    // Ends any motion at the target.
    void finish();

    int duration() const override { return -1; }

signals:
    void valueChanged(double value);

protected:
    void updateCurrentTime(int currentTime) override;
    void updateState(QAbstractAnimation::State newState,
                     QAbstractAnimation::State oldState) override;

private:
    double response_;
    double target_ = 0.0;
    SpringState state_;
    int lastTime_ = 0;
};

} // namespace tidepool
