// The latest pct5h, pct7d and isLoading of a StatsModel, delivered on a later main-loop turn.
#pragma once

#include <QObject>

#include <functional>

namespace tidepool {

class StatsModel;

struct StatusValues {
    double pct5h = 0.0;
    double pct7d = 0.0;
    bool isLoading = false;
};

// One delivery at once after subscribing (on a later turn), then one per assignment of any of
// the three fields, each carrying the three latest values as of that assignment. Deliveries are
// always queued, so the handler reads the model as assigned. Destroying the subscription ends
// it, and deliveries still queued are dropped.
class StatusSubscription : public QObject {
public:
    StatusSubscription(StatsModel& model, std::function<void(const StatusValues&)> handler,
                       QObject* parent = nullptr);

private:
    void deliverLater();

    std::function<void(const StatusValues&)> handler_;
    StatusValues latest_;
    int valuesSeen_ = 0;
};

} // namespace tidepool
