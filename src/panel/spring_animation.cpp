// A number that follows its target with a critically damped spring.
#include "panel/spring_animation.h"

namespace tidepool {

// Feeds the spring formula from Qt's animation clock. setTarget starts the clock if needed, each
// tick advances state_ by the time elapsed and emits the new value, and once the spring has
// settled finish stops the clock and lands exactly on the target. A new target in mid-motion
// leaves state_ alone, so the velocity carries over.
SpringAnimation::SpringAnimation(double response, QObject* parent)
    : QAbstractAnimation(parent), response_(response) {}

void SpringAnimation::setTarget(double target) {
    target_ = target;
    if (springSettled(state_, target_)) {
        finish();
        return;
    }
    if (state() != Running) {
        start();
    }
}

void SpringAnimation::jumpTo(double value) {
    target_ = value;
    finish();
}

void SpringAnimation::finish() {
    // Stopping comes before the signal, so listeners already see a stopped animation resting at
    // the target.
    stop();
    state_ = {target_, 0.0};
    emit valueChanged(state_.position);
}

void SpringAnimation::updateState(QAbstractAnimation::State newState,
                                  QAbstractAnimation::State oldState) {
    if (newState == Running && oldState == Stopped) {
        // Qt counts from 0 again after a stop; a leftover time would make the first step negative.
        // Resuming from a pause keeps the count.
        lastTime_ = 0;
    }
}

void SpringAnimation::updateCurrentTime(int currentTime) {
    const double seconds = (currentTime - lastTime_) / 1000.0;
    lastTime_ = currentTime;
    state_ = springStep(state_, target_, seconds, response_);
    if (springSettled(state_, target_)) {
        finish();
        return;
    }
    emit valueChanged(state_.position);
}

} // namespace tidepool
