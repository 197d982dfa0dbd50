// The program's one state object: the latest snapshot of each account, the one shown, whether a
// load is on, and its refresh.
#pragma once

#include "event_loop/background_task.h"
#include "system/cancel_token.h"
#include "system/instant.h"
#include "usage/accounts_usage.h"
#include "usage/load_usage.h"
#include "usage/records.h"
#include "usage/tidepool_config.h"
#include "usage/usage_watch.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

class OwnUsage;

class StatsModel : public QObject {
    Q_OBJECT
public:
    // Reads a snapshot of the roots given; the token is raised once a newer refresh supersedes
    // this one, and the loader may then stop early with a partial result, which is never
    // published.
    using Loader = std::function<UsageData(const UsageSources&, const CancelToken&)>;
    // The same for every account at once, whatever the roots; a Loader's snapshot is that of one
    // account of no name.
    using AccountsLoader = std::function<AccountsSnapshot(const CancelToken&)>;

    // Loads with an IncrementalUsage of its own, kept for its life: each load reads only what
    // changed since the last one, and when it follows a configuration file, only what the watch
    // names.
    // With account groups in the configuration in force, each account loads apart instead, the
    // same way (OwnUsage). A snapshot that left a folder out (its read held by a mount) is
    // followed by a quiet refresh a few seconds later, so that the folder counts soon after its
    // read ends.
    explicit StatsModel(QObject* parent = nullptr);
    // Loads with `loader`, always on a background thread; an empty one is the model's own
    // IncrementalUsage, as above.
    explicit StatsModel(Loader loader, QObject* parent = nullptr);
    // As above with another period than REFRESH_SEC between the timer's refreshes. The timer is
    // a child QTimer, first ticking one period after construction.
    StatsModel(Loader loader, std::chrono::milliseconds refreshPeriod, QObject* parent = nullptr);
    // As above, the roots of `config` in force from the start instead of the default ones.
    StatsModel(Loader loader, const TidepoolConfig& config, QObject* parent = nullptr);
    StatsModel(Loader loader, const TidepoolConfig& config, std::chrono::milliseconds refreshPeriod,
               QObject* parent = nullptr);
    // Loads with its own usage, as StatsModel() does, and follows tidepool.conf at `configFile`
    // from the start: the configuration in force is what the file gives, read once it is watched
    // and again after every change of it or of the other machines' folders it lists; and
    // refreshes for every change to the roots' transcripts and caches. The timer stays, and
    // covers what cannot be watched.
    explicit StatsModel(const std::string& configFile, QObject* parent = nullptr);
    // Loads every account with `loader`, refreshing every `refreshPeriod`.
    StatsModel(AccountsLoader loader, std::chrono::milliseconds refreshPeriod,
               QObject* parent = nullptr);
    // Cancels the load running: the application's teardown waits for it, and a load must not
    // keep quitting waiting for another machine's folder.
    ~StatsModel() override;

    // The shown account's last published snapshot; before the first, an empty one made at
    // construction.
    const UsageData& snapshot() const { return accounts_.shownAccount().data; }
    // Every account's last published snapshot, never empty: before the first, one account of no
    // name.
    const std::vector<AccountUsage>& accounts() const { return accounts_.accounts; }
    // The index in accounts() of the account the title and the crab follow, as the loader chose
    // it.
    size_t shownAccount() const { return accounts_.shown; }
    // Set by refresh() until the latest refresh's load publishes.
    bool isLoading() const { return isLoading_; }
    // The configuration in force, and the roots that it gives once its folders are resolved,
    // which every load reads: this machine's folder first.
    const TidepoolConfig& config() const { return config_; }
    const UsageSources& sources() const { return sources_; }
    // Puts `config` in force; when it differs, configChanged() tells the rest. The folders it
    // lists are resolved off the main thread, since a mount that stopped answering holds the
    // resolution: when the roots they give differ from those in force (a folder may have
    // appeared or gone meanwhile), they count from a quiet refresh started then, and are watched
    // when the model follows a file.
    void setConfig(const TidepoolConfig& config);

    // "…" while loading, otherwise accountsTitleText of the accounts.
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

signals:
    // When refresh() sets isLoading, having found it clear.
    void loadingStarted();
    // Once per published snapshot, once it is stored and isLoading is clear, even when it equals
    // the last one.
    void snapshotPublished();
    // After another configuration was put in force.
    void configChanged();

private:
    // Loads with the configuration and the roots in force.
    using Load = std::function<AccountsSnapshot(const TidepoolConfig&, const UsageSources&,
                                                const CancelToken&)>;

    StatsModel(Load load, const TidepoolConfig& config, std::chrono::milliseconds refreshPeriod,
               QObject* parent);
    // What a configuration gives once the folders it lists are resolved, which may wait on
    // another machine's folder.
    struct Resolved {
        UsageSources sources;
        std::optional<AccountSet> accounts; // with account groups and a usage of the model's own
    };

    // Loads with an OwnUsage for the configuration in force.
    void loadOwnUsage();
    void setOwnLoad();
    void publish(AccountsSnapshot snapshot);
    void startLoad();
    // Resolves the folders of the configuration in force off the main thread, and puts what it
    // gives in force once it ends (takeResolved), unless a newer configuration came meanwhile.
    void resolveConfig();
    // The roots and accounts in force, from a quiet refresh when they changed; watched when the
    // model follows a file.
    void takeResolved(Resolved resolved);
    void watchSources();
    void handleWatchEvents();

    Load load_;
    TidepoolConfig config_;
    UsageSources sources_;
    std::string configFile_; // followed when not empty
    QTimer* changeTimer_ = nullptr;
    QTimer* leftOutTimer_ = nullptr; // looks again at a folder the last snapshot left out
    std::unique_ptr<UsageWatch> watch_;
    std::optional<WatchedUsage> watched_; // what watch_ watches
    std::shared_ptr<OwnUsage> own_;       // with no loader of the caller's
    uint64_t resolution_ = 0;             // the number of the latest resolveConfig()
    bool unresolved_ = false;             // the first load waits for the first resolution
    std::chrono::steady_clock::time_point lastLoadStart_{};
    std::optional<TaskHandle> refreshTask_;
    AccountsSnapshot accounts_{.accounts = {AccountUsage{}}, .shown = 0};
    bool isLoading_ = false;
};

} // namespace tidepool
