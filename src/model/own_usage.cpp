// The model's own loads, kept from load to load and told of what the watch saw.
#include "model/own_usage.h"

#include "system/home_directory.h"

#include <memory>
#include <mutex>
#include <utility>

namespace tidepool {

namespace {

// The folders each account reads, as a key for whether the accounts changed.
std::vector<std::vector<std::string>> foldersOf(const AccountSet& set) {
    std::vector<std::vector<std::string>> folders;
    for (const AccountFolders& account : set.accounts) {
        // Starts the entry with the account's name, its folders following, so a new name or
        // another order also counts as a change.
        std::vector<std::string>& own = folders.emplace_back(1, account.name);
        for (const MachineFolder& folder : account.folders) {
            own.push_back(folder.folder);
        }
    }
    return folders;
}

} // namespace

OwnUsage::OwnUsage() {
    // The first title at login starts from what the last one-shot program counted.
    single_.keepLedgersIn(userCacheFolder());
}

bool OwnUsage::takeAccounts(std::optional<AccountSet> resolved, bool calibrate) {
    if (!resolved) {
        const std::lock_guard hold(lock_);
        folders_.clear();
        // A load already running holds its own reference, so the old usage lives until that load
        // ends.
        return std::exchange(accounts_, nullptr) != nullptr;
    }
    AccountSet& set = *resolved;
    auto folders = foldersOf(set);
    // Read without the lock: only this thread ever replaces accounts_, and the lock is for the
    // loads on other threads.
    if (accounts_ && folders == folders_ && set.fixed == fixed_ && calibrate == calibrate_) {
        return false;
    }
    fixed_ = set.fixed;
    calibrate_ = calibrate;
    folders_ = std::move(folders);
    // Built before the lock is taken, so loads wait only for the swap. `set` is moved from here,
    // after its folders and `fixed` were noted.
    auto accounts = std::make_shared<AccountsUsage>(std::move(set), calibrate_);
    accounts->keepLedgersIn(userCacheFolder());
    const std::lock_guard hold(lock_);
    accounts_ = std::move(accounts);
    // The new usage knows no watch yet; the next follow() attaches it even when the watch itself
    // stays the same.
    accountsFollow_ = false;
    return true;
}

WatchedUsage OwnUsage::watched(const TidepoolConfig& config, const UsageSources& sources,
                               const std::string& configFile) const {
    if (!accounts_) {
        return watchedUsageFrom(config, sources, configFile);
    }
    WatchedUsage watched = watchedAccounts(config, accounts_->accountSet());
    watched.configFile = configFile;
    return watched;
}

void OwnUsage::follow(const UsageWatch& watch, bool rewatched) {
    if (rewatched) {
        followChanges(single_, watch);
    }
    if (accounts_ && (rewatched || !accountsFollow_)) {
        accounts_->followChanges(watch);
        accountsFollow_ = true;
    }
}

void OwnUsage::noteChanges(const UsageWatch& watch, const UsageChanges& changes) {
    // Qualified, since the member of the same name hides the free function. single_ is told even
    // while accounts are in force, so it has missed nothing if they are later removed.
    tidepool::noteChanges(single_, watch, changes);
    if (accounts_) {
        accounts_->noteChanges(watch, changes);
    }
}

std::shared_ptr<AccountsUsage> OwnUsage::accountsInForce() const {
    const std::lock_guard hold(lock_);
    return accounts_;
}

AccountsSnapshot OwnUsage::load(const UsageSources& sources, const CancelToken& cancel) {
    // The copied pointer keeps this usage alive through the load, which runs without the lock,
    // even if takeAccounts replaces it meanwhile.
    if (const std::shared_ptr<AccountsUsage> accounts = accountsInForce()) {
        return accounts->load(cancel);
    }
    return oneAccount(single_.load(sources, cancel));
}

} // namespace tidepool
