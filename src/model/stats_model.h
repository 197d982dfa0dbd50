// The program's one state object: the latest usage snapshot as observable fields, and its refresh.
#pragma once

#include "system/cancel_token.h"
#include "system/event_loop/background_task.h"
#include "system/instant.h"
#include "usage/records.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tidepool {

class StatsModel : public QObject {
    Q_OBJECT
public:
    // Reads a snapshot; the token is raised once a newer refresh supersedes this one, and the
    // loader may then stop early with a partial result, which is never published.
    using Loader = std::function<UsageData(const CancelToken&)>;

    // A loader that keeps one IncrementalUsage for its life: each load reads only what changed
    // since the last one.
    static Loader incrementalLoader();

    // Loads with incrementalLoader().
    explicit StatsModel(QObject* parent = nullptr);
    // Loads with `loader`, always on a background thread.
    explicit StatsModel(Loader loader, QObject* parent = nullptr);
    // As above with another period than REFRESH_SEC between the timer's refreshes. The timer is
    // a child QTimer, first ticking one period after construction.
    StatsModel(Loader loader, std::chrono::milliseconds refreshPeriod, QObject* parent = nullptr);

    double fraction5h() const;
    double fraction7d() const;
    const WindowData& w5h() const;
    const WindowData& w7d() const;
    bool isAPISource() const;
    Instant updatedAt() const;
    bool isLoading() const;
    // When the service's windows reset, from the last published snapshot; absent with the local
    // estimate. Not notified on their own: publishing stores them before its first notification,
    // so every notification of that snapshot (and objectWillChange's rebuilds) sees them.
    std::optional<Instant> resets5h() const;
    std::optional<Instant> resets7d() const;

    // "…" while loading, otherwise menuTitleText(fraction5h, fraction7d).
    QString menuTitle() const;
    // "HH:mm:ss" of updatedAt in the current time zone, then "  ·  API" or "  ·  local".
    QString updatedString() const;

    // Cancels the running load, sets isLoading and starts a new load. Main thread only. Only the
    // latest refresh's load publishes, and it alone clears isLoading.
    void refresh();
    // As refresh(), but isLoading is left as it is: the figures on show stay until the new ones
    // replace them. For the refreshes of a model whose figures are kept current by
    // refreshForChange(), so that neither the title nor an opening panel shows a loading state.
    void refreshQuietly();
    // A quiet refresh for a change seen now: at once when the last load began a second or more
    // ago, otherwise a second after it; changes seen meanwhile join that one.
    void refreshForChange();
    // Refreshes for every change to the transcripts below `projects` or to `rateCache`. The
    // timer stays, and covers what cannot be watched.
    void watchForChanges(const std::string& projects, const std::string& rateCache);
    // Starts the companion dashboard in the background; returns at once.
    void openDashboard();

signals:
    // Before every assignment of any published field.
    void objectWillChange();
    // After every assignment of the field, even when the value is unchanged.
    void fraction5hChanged(double);
    void fraction7dChanged(double);
    void w5hChanged();
    void w7dChanged();
    void isAPISourceChanged(bool);
    void updatedAtChanged();
    void isLoadingChanged(bool);
    // Once per published snapshot, after its last field (isLoading) is set: the one signal for
    // readers that want the snapshot whole rather than field by field.
    void snapshotPublished();

private:
    void setFraction5h(double value);
    void setFraction7d(double value);
    void setW5h(WindowData value);
    void setW7d(WindowData value);
    void setIsAPISource(bool value);
    void setUpdatedAt(Instant value);
    void setIsLoading(bool value);
    void publish(UsageData snapshot);
    void startLoad();

    Loader loader_;
    QTimer* changeTimer_ = nullptr;
    std::chrono::steady_clock::time_point lastLoadStart_{};
    std::optional<TaskHandle> refreshTask_;
    double fraction5h_ = 0.0;
    double fraction7d_ = 0.0;
    WindowData w5h_;
    WindowData w7d_;
    bool isAPISource_ = false;
    Instant updatedAt_;
    bool isLoading_ = false;
    std::optional<Instant> resets5h_;
    std::optional<Instant> resets7d_;
    // For the update line only, set with the snapshot like the resets.
    bool budgetFromService_ = false;
    int64_t machines_ = 1;
};

} // namespace tidepool
