// StatsModel: the snapshot's publication and the refresh cycle.
#include "model/stats_model.h"

#include "event_loop/main_thread_job.h"
#include "model/own_usage.h"
#include "system/detached_worker.h"
#include "usage/accounts_usage.h"
#include "usage/load_usage.h"
#include "usage/updated_text.h"
#include "usage/window_budgets.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tidepool {

StatsModel::StatsModel(QObject* parent) : StatsModel(Loader{}, parent) {}

namespace {

const std::chrono::milliseconds REFRESH_PERIOD =
    std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(REFRESH_SEC));

} // namespace

StatsModel::StatsModel(Loader loader, QObject* parent)
    : StatsModel(std::move(loader), TidepoolConfig{}, REFRESH_PERIOD, parent) {}

StatsModel::StatsModel(Loader loader, std::chrono::milliseconds refreshPeriod, QObject* parent)
    : StatsModel(std::move(loader), TidepoolConfig{}, refreshPeriod, parent) {}

StatsModel::StatsModel(Loader loader, const TidepoolConfig& config, QObject* parent)
    : StatsModel(std::move(loader), config, REFRESH_PERIOD, parent) {}

StatsModel::StatsModel(Loader loader, const TidepoolConfig& config,
                       std::chrono::milliseconds refreshPeriod, QObject* parent)
    : StatsModel(Load{}, config, refreshPeriod, parent) {
    if (loader) {
        load_ = [loader = std::move(loader)](const TidepoolConfig&, const UsageSources& sources,
                                             const CancelToken& cancel) {
            return oneAccount(loader(sources, cancel));
        };
    } else {
        loadOwnUsage();
    }
    refresh();
}

StatsModel::StatsModel(const std::string& configFile, QObject* parent)
    : StatsModel(Load{}, TidepoolConfig{}, REFRESH_PERIOD, parent) {
    configFile_ = configFile;
    watch_ = std::make_unique<UsageWatch>();
    if (watch_->descriptor() >= 0) {
        auto* notifier = new QSocketNotifier(watch_->descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &StatsModel::handleWatchEvents);
    }
    // Watched before it is read, so that a change made meanwhile is not missed; its watch stays
    // when the roots it gives are watched with it.
    watch_->watch(WatchedUsage{
        .roots = {}, .configFile = configFile_, .awaitedFolders = {}, .otherMachines = {}});
    config_ = readTidepoolConfig(configFile_);
    own_ = std::make_shared<OwnUsage>();
    setOwnLoad();
    // The first load starts once the folders it lists are resolved.
    isLoading_ = true;
    unresolved_ = true;
    resolveConfig();
}

StatsModel::StatsModel(AccountsLoader loader, std::chrono::milliseconds refreshPeriod,
                       QObject* parent)
    : StatsModel([loader = std::move(loader)](const TidepoolConfig&, const UsageSources&,
                                              const CancelToken& cancel) { return loader(cancel); },
                 TidepoolConfig{}, refreshPeriod, parent) {
    refresh();
}

StatsModel::StatsModel(Load load, const TidepoolConfig& config,
                       std::chrono::milliseconds refreshPeriod, QObject* parent)
    : QObject(parent), load_(std::move(load)), config_(config), sources_(usageSourcesFrom(config)) {
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &StatsModel::refresh);
    timer->start(refreshPeriod);
}

StatsModel::~StatsModel() {
    if (refreshTask_) {
        refreshTask_->cancel();
    }
}

QString StatsModel::menuTitle() const {
    if (isLoading_) {
        return QStringLiteral("\u2026");
    }
    return QString::fromStdString(accountsTitleText(accounts_));
}

QString StatsModel::updatedString() const {
    const UsageData& shown = snapshot();
    return QString::fromStdString(updatedText(shown.updatedAt, shown.isAPISource,
                                              shown.budgetFromService, shown.machines,
                                              shown.leftOut));
}

void StatsModel::refresh() {
    if (refreshTask_) {
        refreshTask_->cancel();
    }
    if (!isLoading_) {
        isLoading_ = true;
        emit loadingStarted();
    }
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

void StatsModel::setConfig(const TidepoolConfig& config) {
    const bool changed = config != config_;
    // A loader's accounts load from the configuration itself, not from the roots.
    const bool accountsChanged = !own_ && (config.accounts != config_.accounts ||
                                           config.accountsShown != config_.accountsShown);
    config_ = config;
    if (accountsChanged) {
        refreshQuietly();
    }
    resolveConfig();
    if (changed) {
        emit configChanged();
    }
}

void StatsModel::resolveConfig() {
    const uint64_t number = ++resolution_;
    const auto resolve = [accounts = own_ != nullptr](const TidepoolConfig& config) {
        Resolved resolved{usageSourcesFrom(config), std::nullopt};
        if (accounts && !config.accounts.empty()) {
            resolved.accounts = sessionAccountSet(config);
        }
        return resolved;
    };
    // Only a folder tidepool.conf lists may be on a mount that stopped answering: without one,
    // this machine's own folder is resolved here, and the first load starts at once.
    if (config_.machines.folders.empty() && config_.accounts.empty()) {
        takeResolved(resolve(config_));
        return;
    }
    // Resolving a folder waits up to a second for a mount that stopped answering, and its thread
    // for as long as the mount stays so: a detached one, which the application does not wait for
    // as it ends. Only the main-thread job looks at the model, through a weak reference.
    const auto job = [model = QPointer<StatsModel>(this), number, config = config_, resolve] {
        runOnMainThread([model, number, resolved = resolve(config)]() mutable {
            if (model && model->resolution_ == number) {
                model->takeResolved(std::move(resolved));
            }
        });
    };
    if (!startDetachedWorker(job)) {
        job();
    }
}

void StatsModel::takeResolved(Resolved resolved) {
    const bool accountsChanged =
        own_ && own_->takeAccounts(std::move(resolved.accounts), config_.estimate.calibrate);
    const bool rooted = resolved.sources != sources_ || accountsChanged;
    sources_ = std::move(resolved.sources);
    if (watch_) {
        watchSources();
    }
    if (std::exchange(unresolved_, false)) {
        refresh();
    } else if (rooted) {
        refreshQuietly();
    }
}

void StatsModel::watchSources() {
    // Only a model that follows a file watches, and it loads with a usage of its own.
    WatchedUsage watched = own_->watched(config_, sources_, configFile_);
    // Watching anew walks every watched tree, and makes every ledger walk its own at the next
    // load: only when what is watched changed.
    const bool rewatched = watched != watched_;
    if (rewatched) {
        // Not waited for: another machine's folder set up later is walked whole once it is.
        watch_->watch(watched, std::chrono::seconds(0));
        watched_ = std::move(watched);
    }
    own_->follow(*watch_, rewatched);
}

void StatsModel::handleWatchEvents() {
    const UsageChanges changes = watch_->changes();
    if (own_) {
        own_->noteChanges(*watch_, changes);
    }
    // The file is read here only, once per change of it: loads take the roots in force.
    if (changes.config) {
        setConfig(readTidepoolConfig(configFile_));
    }
    if (changes.usage()) {
        refreshForChange();
    }
}

void StatsModel::startLoad() {
    lastLoadStart_ = std::chrono::steady_clock::now();
    // The job gets its own copy of the loader and a weak reference that only the main-thread
    // job resolves, so it never touches the model from its thread. Whether the result still
    // counts is decided there too: refreshes start and cancel on the main thread, so a load
    // superseded after its own check on the worker is still caught before it publishes.
    refreshTask_ =
        startBackgroundTask([model = QPointer<StatsModel>(this), load = load_, config = config_,
                             sources = sources_](const TaskHandle& task) {
            // A load superseded while it waited for a thread does not even look for files.
            if (task.isCancelled()) {
                return;
            }
            AccountsSnapshot snapshot = load(config, sources, task.cancelToken());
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

void StatsModel::loadOwnUsage() {
    own_ = std::make_shared<OwnUsage>();
    own_->takeAccounts(config_.accounts.empty() ? std::nullopt
                                                : std::optional(sessionAccountSet(config_)),
                       config_.estimate.calibrate);
    setOwnLoad();
}

void StatsModel::setOwnLoad() {
    load_ = [own = own_](const TidepoolConfig&, const UsageSources& sources,
                         const CancelToken& cancel) { return own->load(sources, cancel); };
}

void StatsModel::publish(AccountsSnapshot snapshot) {
    if (snapshot.accounts.empty()) {
        snapshot.accounts.emplace_back();
    }
    if (snapshot.shown >= snapshot.accounts.size()) {
        snapshot.shown = 0;
    }
    accounts_ = std::move(snapshot);
    isLoading_ = false;
    if (own_ && leavesAFolderOut(accounts_)) {
        if (leftOutTimer_ == nullptr) {
            leftOutTimer_ = new QTimer(this);
            leftOutTimer_->setSingleShot(true);
            connect(leftOutTimer_, &QTimer::timeout, this, &StatsModel::refreshForChange);
        }
        leftOutTimer_->start(LEFT_OUT_RECHECK);
    }
    emit snapshotPublished();
}

} // namespace tidepool
