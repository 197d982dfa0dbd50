// The unseen-item clock, and the once-a-second look at the ways to show the item.
#include "shell/sni/unseen_item_timeout.h"

#include "shell/tray/system_tray_wait.h"

#include <QTimer>

#include <utility>

namespace tidepool {

UnseenStep unseenStep(std::optional<UnseenClock::time_point> since, bool canShow,
                      UnseenClock::time_point now) {
    if (canShow) {
        return {};
    }
    const UnseenClock::time_point start = since.value_or(now);
    return {start, now - start >= UNSEEN_EXIT_AFTER};
}

UnseenItemTimeout::UnseenItemTimeout(std::function<void()> expired, const SessionFacts& session,
                                     QDBusConnection connection, QObject* parent)
    : QObject(parent), expired_(std::move(expired)), session_(session),
      connection_(std::move(connection)), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &UnseenItemTimeout::look);
    timer_->start(std::chrono::seconds(1));
}

void UnseenItemTimeout::look() {
    // The tray is asked only once the bus is gone: Qt settles on its tray backend at its first
    // question, and while the bus lives the answer could be a StatusNotifierItem of its own.
    const bool canShow = connection_.isConnected() || xembedTrayAvailable(session_);
    const UnseenStep step = unseenStep(since_, canShow, UnseenClock::now());
    since_ = step.since;
    if (step.exitNow) {
        timer_->stop();
        expired_();
    }
}

} // namespace tidepool
