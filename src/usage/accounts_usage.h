// Each account's snapshot apart, and which account is shown: what the tray and the snapshot
// command read when tidepool.conf names several accounts.
#pragma once

#include "system/cancel_token.h"
#include "usage/account_set.h"
#include "usage/load_usage.h"
#include "usage/records.h"
#include "usage/usage_watch.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// One account's snapshot, from its own folders, caches and budgets.
struct AccountUsage {
    std::string name;   // empty for the one account of a configuration without account groups
    std::string folder; // the account's own Claude folder
    UsageData data;
};

struct AccountsSnapshot {
    std::vector<AccountUsage> accounts; // in the account set's order; never empty
    size_t shown = 0;                   // index of the account shown

    const AccountUsage& shownAccount() const { return accounts.at(shown); }
};

// How soon a snapshot that left a folder out is followed by another. The folder's read is still
// blocked in its mount, and nothing tells when it ends: the folder's watch may answer just before
// the read does, and its refresh then leaves the folder out again.
constexpr std::chrono::seconds LEFT_OUT_RECHECK{3};

// Whether any account of `snapshot` left a folder out.
bool leavesAFolderOut(const AccountsSnapshot& snapshot);

// `data` as the snapshot of one account of no name, as a configuration without account groups
// gives it.
AccountsSnapshot oneAccount(UsageData data);

// The account shown: `fixed` when there is one, else the one whose newest line (`newestLines`,
// one per account) is the newest, the first of those tied; the first when none has a line.
size_t shownAccountIndex(const std::vector<std::optional<Instant>>& newestLines,
                         std::optional<size_t> fixed);

// The tray's title for the shown account: its percents, led by its name when there are two or
// more accounts ("work 12%·50%").
std::string accountsTitleText(const AccountsSnapshot& snapshot);

// One account on a line: "work 12%·50%  ·  API" (or "local"), as the tray's tooltip and the
// panel's rows list them.
std::string accountLineText(const AccountUsage& account);

// The accounts of `config`, with this session's Claude folder as the own one; its problems said
// once on stderr (sayAccountProblems).
AccountSet sessionAccountSet(const TidepoolConfig& config);

// The account whose own folder is `claudeFolder` once links are resolved; none when no account's
// is. Without account groups, the one account when `claudeFolder` is its folder.
std::optional<size_t> accountOfFolder(const AccountSet& set, const std::string& claudeFolder);

// What a watch of every account watches: each account's roots, tidepool.conf, and the folders
// that `config`'s account groups list (or, without any, its [machines] folders).
WatchedUsage watchedAccounts(const TidepoolConfig& config, const AccountSet& set);

// One IncrementalUsage per account, loaded together.
class AccountsUsage {
public:
    AccountsUsage(AccountSet set, bool calibrate);

    const AccountSet& accountSet() const { return set_; }

    // Each account keeps its ledgers apart below `cacheFolder` (IncrementalUsage::keepLedgersIn
    // with its name).
    void keepLedgersIn(const std::string& cacheFolder);

    AccountsSnapshot load(const CancelToken& cancel = {});

    // followChanges and noteChanges (usage_watch) for each account, each told only of its own
    // transcript folders.
    void followChanges(const UsageWatch& watch);
    void noteChanges(const UsageWatch& watch, const UsageChanges& changes);

private:
    AccountSet set_;
    std::vector<std::unique_ptr<IncrementalUsage>> usages_; // one per account
    std::vector<std::vector<std::string>> folders_;         // each account's transcript folders
};

} // namespace tidepool
