// The accounts whose figures are kept apart: tidepool.conf's account groups, their folders
// resolved.
#pragma once

#include "usage/machine_folders.h"
#include "usage/tidepool_config.h"

#include <optional>
#include <string>
#include <vector>

namespace tidepool {

// One account and the folders it reads.
struct AccountFolders {
    // Empty for the one account of a configuration without account groups.
    std::string name;
    // The account's own Claude folder first, then its copies from other machines that count.
    std::vector<MachineFolder> folders;
};

struct AccountSet {
    std::vector<AccountFolders> accounts; // never empty; by name
    std::optional<size_t> fixed;          // the one [accounts] show names
    std::vector<std::string> problems;    // what is wrong in the configuration, a line each
};

// The accounts of `config`. Without an account group whose folder counts, one account of no
// name: `ownClaudeDir` with [machines]' folders, as machineFoldersFrom takes them. Otherwise each
// account group whose folder counts (absolute or "~/…" against the home, existing; one whose
// folder, links resolved, is an earlier account's counts not at all), with its machines by the
// same rules beside its own folder. [machines] and `ownClaudeDir` then play no part. A machine
// copy that is another account's folder is a problem and left out; so is a show= that names no
// account.
AccountSet accountSetFrom(const TidepoolConfig& config, const std::string& ownClaudeDir);

// Writes each of `set`'s problems to stderr, each one once in the process's life however often
// the configuration is read again.
void sayAccountProblems(const AccountSet& set);

} // namespace tidepool
