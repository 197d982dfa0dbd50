// StatusSubscription: combining the three field subscriptions and queueing each combination.
#include "model/status_subscription.h"

#include "model/stats_model.h"

#include <QMetaObject>

#include <utility>

namespace tidepool {

StatusSubscription::StatusSubscription(StatsModel& model,
                                       std::function<void(const StatusValues&)> handler,
                                       QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    // Each field replays its current value on subscribing; the combination is delivered only
    // once all three have been seen, which is after the third replay.
    model.subscribePct5h(this, [this](double value) {
        latest_.pct5h = value;
        deliverLater();
    });
    model.subscribePct7d(this, [this](double value) {
        latest_.pct7d = value;
        deliverLater();
    });
    model.subscribeIsLoading(this, [this](bool value) {
        latest_.isLoading = value;
        deliverLater();
    });
}

void StatusSubscription::deliverLater() {
    if (valuesSeen_ < 3) {
        ++valuesSeen_;
        if (valuesSeen_ < 3) {
            return;
        }
    }
    QMetaObject::invokeMethod(
        this, [this, values = latest_] { handler_(values); }, Qt::QueuedConnection);
}

} // namespace tidepool
