// A repeating timer on the creating thread's event loop that runs a callback at every tick.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace tidepool {

// Scheduled on construction: the first tick comes one interval later, then every interval on a
// fixed period. A precise timer, so ticks are not coalesced away from the period.
class RepeatingTimer : public QObject {
public:
    RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick,
                   QObject* parent = nullptr);

    // No tick after this call.
    void invalidate();
    bool isValid() const;
    std::chrono::milliseconds interval() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::chrono::milliseconds interval_;
    std::function<void()> tick_;
    int timerId_ = 0;
};

// `seconds` as a timer interval, rounded to the nearest millisecond.
std::chrono::milliseconds intervalFromSeconds(double seconds);

} // namespace tidepool
