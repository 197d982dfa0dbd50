// Loads every account's snapshot and picks the one shown.
#include "usage/accounts_usage.h"

#include "system/home_directory.h"
#include "usage/claude_paths.h"
#include "usage/percent_text.h"

#include <algorithm>
#include <utility>

namespace tidepool {

// Keeps one IncrementalUsage per account and joins their results into a snapshot with the index of
// the account shown. The constructor fills usages_ and folders_ in the order of set_.accounts, and
// the loops pair the three by index. Watch events arrive by folder: followChanges tells each
// account which of its folders are watched, noteChanges hands a change to the accounts that read
// the folder, and load collects the data. The free functions choose the account shown, build the
// account set and the list of things to watch, and format the texts.
bool leavesAFolderOut(const AccountsSnapshot& snapshot) {
    return std::any_of(snapshot.accounts.begin(), snapshot.accounts.end(),
                       [](const AccountUsage& account) { return !account.data.leftOut.empty(); });
}

AccountsSnapshot oneAccount(UsageData data) {
    return {.accounts = {AccountUsage{.name = {}, .folder = {}, .data = std::move(data)}},
            .shown = 0};
}

size_t shownAccountIndex(const std::vector<std::optional<Instant>>& newestLines,
                         std::optional<size_t> fixed) {
    // An index past the end is ignored, and the choice falls back to the newest line.
    if (fixed && *fixed < newestLines.size()) {
        return *fixed;
    }
    size_t shown = 0;
    for (size_t i = 1; i < newestLines.size(); ++i) {
        // Only a strictly newer line takes over, so a tie stays with the earlier account. With no
        // line, 10:00 and 10:00, shown moves from 0 to 1 and stays there.
        if (newestLines[i] && (!newestLines[shown] || *newestLines[i] > *newestLines[shown])) {
            shown = i;
        }
    }
    return shown;
}

std::string accountsTitleText(const AccountsSnapshot& snapshot) {
    const AccountUsage& shown = snapshot.shownAccount();
    const std::string percents = menuTitleText(shown.data.fraction5h, shown.data.fraction7d);
    return snapshot.accounts.size() > 1 ? shown.name + " " + percents : percents;
}

std::string accountLineText(const AccountUsage& account) {
    return account.name + " " + menuTitleText(account.data.fraction5h, account.data.fraction7d) +
           "  \u00B7  " + (account.data.isAPISource ? "API" : "local");
}

AccountSet sessionAccountSet(const TidepoolConfig& config) {
    AccountSet set = accountSetFrom(config, claudeDir());
    sayAccountProblems(set);
    return set;
}

std::optional<size_t> accountOfFolder(const AccountSet& set, const std::string& claudeFolder) {
    const std::optional<std::string> folder = configuredFolder(claudeFolder, "");
    for (size_t i = 0; i < set.accounts.size(); ++i) {
        const std::string& own = set.accounts[i].folders.front().folder;
        // The plain comparison lets a folder that does not resolve still match its own spelling.
        // Testing folder before comparing the resolved forms keeps two unresolved folders, both
        // empty optionals, from counting as equal.
        if (own == claudeFolder || (folder && configuredFolder(own, "") == folder)) {
            return i;
        }
    }
    return std::nullopt;
}

WatchedUsage watchedAccounts(const TidepoolConfig& config, const AccountSet& set) {
    WatchedUsage watched;
    for (const AccountFolders& account : set.accounts) {
        // Each account's own folder first, then its copies from other machines.
        bool own = true;
        for (UsageRoot& root : usageSourcesOf(account.folders, config.estimate.calibrate).roots) {
            watched.roots.push_back(std::move(root));
            // std::exchange returns the old value, so an account with three roots adds false,
            // true, true. One entry per root keeps otherMachines parallel to roots.
            watched.otherMachines.push_back(!std::exchange(own, false));
        }
    }
    watched.configFile = tidepoolConfPath();
    const std::string home = homeDirectory();
    watched.awaitedFolders = listedMachineFolders(config.machines.folders, home);
    // Account groups replace the [machines] folders here instead of adding to them. The loop goes
    // over the configured groups, not the accounts in the set, so the folders of a group that was
    // dropped are listed too.
    if (!config.accounts.empty()) {
        watched.awaitedFolders.clear();
        for (const TidepoolConfig::Account& account : config.accounts) {
            std::vector<std::string> listed{account.folder};
            listed.insert(listed.end(), account.machines.begin(), account.machines.end());
            for (std::string& folder : listedMachineFolders(listed, home)) {
                watched.awaitedFolders.push_back(std::move(folder));
            }
        }
    }
    return watched;
}

AccountsUsage::AccountsUsage(AccountSet set, bool calibrate) : set_(std::move(set)) {
    for (const AccountFolders& account : set_.accounts) {
        UsageSources sources = usageSourcesOf(account.folders, calibrate);
        // The folders have to be read from sources.roots before the next line moves sources away.
        folders_.push_back(transcriptFoldersOf(sources.roots));
        usages_.push_back(std::make_unique<IncrementalUsage>(std::move(sources)));
    }
}

void AccountsUsage::keepLedgersIn(const std::string& cacheFolder) {
    for (size_t i = 0; i < usages_.size(); ++i) {
        usages_[i]->keepLedgersIn(cacheFolder, set_.accounts[i].name);
    }
}

void AccountsUsage::followChanges(const UsageWatch& watch) {
    for (size_t i = 0; i < usages_.size(); ++i) {
        std::vector<std::string> own;
        for (const std::string& folder : watch.folders()) {
            if (std::find(folders_[i].begin(), folders_[i].end(), folder) != folders_[i].end()) {
                own.push_back(folder);
            }
        }
        // Called even when the list is empty, so an account with no watched folder is told that as
        // well.
        usages_[i]->watching(own);
    }
}

void AccountsUsage::noteChanges(const UsageWatch& watch, const UsageChanges& changes) {
    for (size_t root = 0; root < changes.projects.size() && root < watch.folders().size(); ++root) {
        const std::string& folder = watch.folders()[root];
        TreeChanges seen = changes.projects[root];
        // A root the watch does not cover completely asks for a walk, whatever the change itself
        // says. The flag is set on a copy, so the caller's changes stay as they were.
        seen.walk = seen.walk || !watch.complete(root);
        for (size_t i = 0; i < usages_.size(); ++i) {
            // There is no stop at the first match: a folder that two accounts read is reported to
            // both.
            if (std::find(folders_[i].begin(), folders_[i].end(), folder) != folders_[i].end()) {
                usages_[i]->noteChanges(folder, seen);
            }
        }
    }
}

AccountsSnapshot AccountsUsage::load(const CancelToken& cancel) {
    AccountsSnapshot snapshot;
    std::vector<std::optional<Instant>> newestLines;
    for (size_t i = 0; i < usages_.size(); ++i) {
        const AccountFolders& account = set_.accounts[i];
        snapshot.accounts.push_back(
            {account.name, account.folders.front().folder, usages_[i]->load(cancel)});
        // Added even when the account has no line, so the index that shownAccountIndex returns
        // also fits snapshot.accounts.
        newestLines.push_back(snapshot.accounts.back().data.newestLine);
    }
    snapshot.shown = shownAccountIndex(newestLines, set_.fixed);
    return snapshot;
}

} // namespace tidepool
