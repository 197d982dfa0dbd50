// RepeatingTimer on QObject's own timer events.
#include "system/event_loop/repeating_timer.h"

#include <QTimerEvent>

#include <cmath>
#include <utility>

namespace tidepool {

// Runs a callback from Qt timer events; timerId_ holds the running timer's id, and 0, set again by
// invalidate(), stands for none.
RepeatingTimer::RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick,
                               QObject* parent)
    : QObject(parent), interval_(interval), tick_(std::move(tick)) {
    timerId_ = startTimer(interval_, Qt::PreciseTimer);
}

void RepeatingTimer::invalidate() {
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

bool RepeatingTimer::isValid() const {
    return timerId_ != 0;
}

std::chrono::milliseconds RepeatingTimer::interval() const {
    return interval_;
}

void RepeatingTimer::timerEvent(QTimerEvent* event) {
    // Compares ids because QObject sends the events of every timer started on this object here;
    // after invalidate() the id is 0 and no event matches.
    if (event->timerId() == timerId_) {
        tick_();
    }
}

std::chrono::milliseconds intervalFromSeconds(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

} // namespace tidepool
