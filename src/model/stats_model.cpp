// StatsModel: field assignment with notification, and the refresh cycle.
#include "model/stats_model.h"

#include "model/change_watcher.h"
#include "model/dashboard_launcher.h"
#include "system/event_loop/main_thread_job.h"
#include "system/home_directory.h"
#include "usage/load_usage.h"
#include "usage/percent_text.h"
#include "usage/settings.h"
#include "usage/updated_text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

namespace tidepool {

StatsModel::Loader StatsModel::incrementalLoader() {
    auto usage = std::make_shared<IncrementalUsage>();
    return [usage](const CancelToken& cancel) { return usage->load(cancel); };
}

StatsModel::StatsModel(QObject* parent) : StatsModel(incrementalLoader(), parent) {}

StatsModel::StatsModel(Loader loader, QObject* parent)
    : StatsModel(
          std::move(loader),
          std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(REFRESH_SEC)),
          parent) {}

StatsModel::StatsModel(Loader loader, std::chrono::milliseconds refreshPeriod, QObject* parent)
    : QObject(parent), loader_(std::move(loader)) {
    setFraction5h(0.0);
    setFraction7d(0.0);
    setW5h(WindowData{});
    setW7d(WindowData{});
    setIsAPISource(false);
    setUpdatedAt(currentInstant());
    setIsLoading(false);
    refresh();

    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &StatsModel::refresh);
    timer->start(refreshPeriod);
}

double StatsModel::fraction5h() const {
    return fraction5h_;
}
double StatsModel::fraction7d() const {
    return fraction7d_;
}
const WindowData& StatsModel::w5h() const {
    return w5h_;
}
const WindowData& StatsModel::w7d() const {
    return w7d_;
}
bool StatsModel::isAPISource() const {
    return isAPISource_;
}
Instant StatsModel::updatedAt() const {
    return updatedAt_;
}
bool StatsModel::isLoading() const {
    return isLoading_;
}
std::optional<Instant> StatsModel::resets5h() const {
    return resets5h_;
}
std::optional<Instant> StatsModel::resets7d() const {
    return resets7d_;
}

QString StatsModel::menuTitle() const {
    if (isLoading_) {
        return QStringLiteral("\u2026");
    }
    return QString::fromStdString(menuTitleText(fraction5h_, fraction7d_));
}

QString StatsModel::updatedString() const {
    return QString::fromStdString(
        updatedText(updatedAt_, isAPISource_, budgetFromService_, machines_));
}

void StatsModel::refresh() {
    if (refreshTask_) {
        refreshTask_->cancel();
    }
    setIsLoading(true);
    startLoad();
}

void StatsModel::refreshQuietly() {
    if (refreshTask_) {
        refreshTask_->cancel();
    }
    startLoad();
}

void StatsModel::refreshForChange() {
    if (changeTimer_ == nullptr) {
        changeTimer_ = new QTimer(this);
        changeTimer_->setSingleShot(true);
        changeTimer_->setTimerType(Qt::PreciseTimer);
        connect(changeTimer_, &QTimer::timeout, this, &StatsModel::refreshQuietly);
    }
    if (changeTimer_->isActive()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto due = refreshDueAt(lastLoadStart_, now, std::chrono::seconds(1));
    if (due <= now) {
        refreshQuietly();
        return;
    }
    changeTimer_->start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
}

void StatsModel::watchForChanges(const std::string& projects, const std::string& rateCache) {
    auto* watcher = new ChangeWatcher(projects, rateCache, this);
    connect(watcher, &ChangeWatcher::changed, this, &StatsModel::refreshForChange);
}

void StatsModel::startLoad() {
    lastLoadStart_ = std::chrono::steady_clock::now();
    // The job gets its own copy of the loader and a weak reference that only the main-thread
    // job resolves, so it never touches the model from its thread. Whether the result still
    // counts is decided there too: refreshes start and cancel on the main thread, so a load
    // superseded after its own check on the worker is still caught before it publishes.
    refreshTask_ = startBackgroundTask(
        [model = QPointer<StatsModel>(this), loader = loader_](const TaskHandle& task) {
            // A load superseded while it waited for a thread does not even look for files.
            if (task.isCancelled()) {
                return;
            }
            UsageData snapshot = loader(task.cancelToken());
            if (task.isCancelled()) {
                return;
            }
            runOnMainThread([model, task, snapshot = std::move(snapshot)]() mutable {
                if (model && !task.isCancelled()) {
                    model->publish(std::move(snapshot));
                }
            });
        });
}

void StatsModel::openDashboard() {
    const std::string packaged =
        packagedDashboardScriptPath(QCoreApplication::applicationDirPath().toStdString());
    launchDashboard(std::string(DASHBOARD_INTERPRETER),
                    dashboardScriptToRun(homeDirectory(), packaged));
}

void StatsModel::setFraction5h(double value) {
    emit objectWillChange();
    fraction5h_ = value;
    emit fraction5hChanged(value);
}

void StatsModel::setFraction7d(double value) {
    emit objectWillChange();
    fraction7d_ = value;
    emit fraction7dChanged(value);
}

void StatsModel::setW5h(WindowData value) {
    emit objectWillChange();
    w5h_ = std::move(value);
    emit w5hChanged();
}

void StatsModel::setW7d(WindowData value) {
    emit objectWillChange();
    w7d_ = std::move(value);
    emit w7dChanged();
}

void StatsModel::setIsAPISource(bool value) {
    emit objectWillChange();
    isAPISource_ = value;
    emit isAPISourceChanged(value);
}

void StatsModel::setUpdatedAt(Instant value) {
    emit objectWillChange();
    updatedAt_ = value;
    emit updatedAtChanged();
}

void StatsModel::setIsLoading(bool value) {
    emit objectWillChange();
    isLoading_ = value;
    emit isLoadingChanged(value);
}

void StatsModel::publish(UsageData snapshot) {
    resets5h_ = snapshot.resets5h;
    resets7d_ = snapshot.resets7d;
    budgetFromService_ = snapshot.budgetFromService;
    machines_ = snapshot.machines;
    setFraction5h(snapshot.fraction5h);
    setFraction7d(snapshot.fraction7d);
    setW5h(std::move(snapshot.w5h));
    setW7d(std::move(snapshot.w7d));
    setIsAPISource(snapshot.isAPISource);
    setUpdatedAt(snapshot.updatedAt);
    setIsLoading(false);
    emit snapshotPublished();
}

} // namespace tidepool
