// The model's own loads: one account's kept usage, or with account groups every account's, and
// what of them the model's watch follows.
#pragma once

#include "system/cancel_token.h"
#include "usage/accounts_usage.h"
#include "usage/load_usage.h"
#include "usage/tidepool_config.h"
#include "usage/usage_watch.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// Loads may run on any thread; everything else is for the thread that owns the watch.
class OwnUsage {
public:
    // Each usage keeps its ledgers for the next program in the user's cache folder.
    OwnUsage();

    // Puts `accounts` in force: a configuration's account groups, their folders resolved
    // (sessionAccountSet), none without account groups. The AccountsUsage in force stays,
    // ledgers and all, while the accounts, their folders, the one shown and `calibrate` stay the
    // same; otherwise a new one starts. Whether the accounts changed.
    bool takeAccounts(std::optional<AccountSet> accounts, bool calibrate);

    // What a watch of the usage in force watches: `sources`' roots without account groups,
    // every account's with them.
    WatchedUsage watched(const TidepoolConfig& config, const UsageSources& sources,
                         const std::string& configFile) const;

    // Makes the usage in force follow `watch` (followChanges): all of it when the watch watches
    // anew, else an AccountsUsage that does not follow it yet.
    void follow(const UsageWatch& watch, bool rewatched);
    // Tells the usage in force of what the watch saw change, each account of its own folders.
    void noteChanges(const UsageWatch& watch, const UsageChanges& changes);

    // The accounts in force, or, without account groups, `sources` as one account of no name.
    AccountsSnapshot load(const UsageSources& sources, const CancelToken& cancel);

private:
    std::shared_ptr<AccountsUsage> accountsInForce() const;

    IncrementalUsage single_;
    mutable std::mutex lock_; // for accounts_, which loads read
    std::shared_ptr<AccountsUsage> accounts_;
    bool accountsFollow_ = false;
    // What accounts_ was made of, to tell whether the accounts changed.
    std::vector<std::vector<std::string>> folders_;
    std::optional<size_t> fixed_;
    bool calibrate_ = true;
};

} // namespace tidepool
