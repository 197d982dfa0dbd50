// Resolves tidepool.conf's account groups into the folders each account reads.
#include "usage/account_set.h"

#include "system/home_directory.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace tidepool {

namespace {

// Turns the configured account groups into accounts with folders in two passes: the first keeps
// the groups whose folder resolves and is not taken by an earlier one, the second gives each kept
// account its machine copies. The passes are separate because a machine copy has to be compared
// with every kept account, later ones included. Problems are gathered as text in the set, and
// printing them is a step of its own that remembers across calls what it has said.
struct KeptAccount {
    // Points into the config given to keptAccounts, so that config must outlive the list.
    const TidepoolConfig::Account* configured;
    std::string folder; // links resolved
};

std::vector<KeptAccount> keptAccounts(const TidepoolConfig& config, std::string_view home) {
    std::vector<KeptAccount> kept;
    for (const TidepoolConfig::Account& account : config.accounts) {
        std::optional<std::string> folder = configuredFolder(account.folder, home);
        if (!folder || std::any_of(kept.begin(), kept.end(), [&](const KeptAccount& earlier) {
                return earlier.folder == *folder;
            })) {
            continue;
        }
        kept.push_back({&account, std::move(*folder)});
    }
    return kept;
}

} // namespace

AccountSet accountSetFrom(const TidepoolConfig& config, const std::string& ownClaudeDir) {
    AccountSet set;
    const std::string home = homeDirectory();
    const std::vector<KeptAccount> kept = keptAccounts(config, home);
    for (const KeptAccount& account : kept) {
        std::vector<std::string> machines;
        for (const std::string& entry : account.configured->machines) {
            const std::optional<std::string> folder = configuredFolder(entry, home);
            const auto owner =
                std::find_if(kept.begin(), kept.end(), [&](const KeptAccount& other) {
                    // An entry that does not resolve is an empty optional and equals no folder, so
                    // it goes on to countedMachineFolders as written. The account itself is
                    // skipped, so its own folder listed among its machines is not reported as a
                    // clash.
                    return &other != &account && folder == other.folder;
                });
            if (owner == kept.end()) {
                machines.push_back(entry);
                continue;
            }
            set.problems.push_back("tidepool.conf: " + entry + " is the folder of account " +
                                   owner->configured->name + " and cannot be a machine copy of " +
                                   account.configured->name + "; it counts for " +
                                   owner->configured->name + " only");
        }
        set.accounts.push_back(
            {account.configured->name, countedMachineFolders(account.folder, machines)});
    }
    // Reached without account groups and also when every group was dropped, so callers can rely on
    // at least one account.
    if (set.accounts.empty()) {
        set.accounts.push_back({"", countedMachineFolders(ownClaudeDir, config.machines.folders)});
    }
    const std::string& show = config.accountsShown.show;
    if (!show.empty()) {
        const auto shown =
            std::find_if(set.accounts.begin(), set.accounts.end(),
                         [&](const AccountFolders& account) { return account.name == show; });
        if (shown == set.accounts.end()) {
            set.problems.push_back("tidepool.conf: [accounts] show=" + show +
                                   " names no account; the active one is shown");
        } else {
            // This is a position in set.accounts, so nothing may be inserted or reordered there
            // afterwards.
            set.fixed = static_cast<size_t>(shown - set.accounts.begin());
        }
    }
    return set;
}

void sayAccountProblems(const AccountSet& set) {
    static std::mutex lock;
    static std::set<std::string> said;
    // Held through the printing as well, so the check and the line it leads to are one step for
    // concurrent callers.
    const std::lock_guard hold(lock);
    for (const std::string& problem : set.problems) {
        if (said.insert(problem).second) {
            std::fprintf(stderr, "%s\n", problem.c_str());
        }
    }
}

} // namespace tidepool
