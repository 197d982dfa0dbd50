// The once-a-second look at the ways to show the item.
#include "shell/sni/unseen_exit.h"

#include "shell/system_tray_wait.h"

#include <QTimer>

#include <utility>

namespace tidepool {

UnseenExit::UnseenExit(std::function<void()> expired, QDBusConnection connection, QObject* parent)
    : QObject(parent), expired_(std::move(expired)), connection_(std::move(connection)),
      timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &UnseenExit::look);
    timer_->start(std::chrono::seconds(1));
}

void UnseenExit::look() {
    // The tray is asked only once the bus is gone: Qt settles on its tray backend at its first
    // question, and while the bus lives the answer could be a StatusNotifierItem of its own.
    const bool canShow = connection_.isConnected() || xembedTrayAvailable();
    const UnseenStep step = unseenStep(since_, canShow, UnseenClock::now());
    since_ = step.since;
    if (step.exitNow) {
        timer_->stop();
        expired_();
    }
}

} // namespace tidepool
