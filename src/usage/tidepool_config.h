// The user's tidepool.conf as one value: a part for each of its groups, parsed into plain data.
#pragma once

#include "system/ini_file.h"
#include "usage/window_budgets.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

constexpr int LOWEST_ALERT_LEVEL = 1;
constexpr int HIGHEST_ALERT_LEVEL = 1000;
// A week: as long as the longer window.
constexpr std::chrono::minutes HIGHEST_REST_AFTER = WINDOW_7D_LENGTH;

// Each key that is absent or holds anything else than it takes keeps the default given here.
struct TidepoolConfig {
    struct Alerts {
        // enabled: true/false, yes/no, on/off or 1/0 in any case.
        bool enabled = true;
        // levels: whole percents from LOWEST_ALERT_LEVEL to HIGHEST_ALERT_LEVEL separated by
        // commas, kept ascending and without repeats; one bad entry spoils the list.
        std::vector<int> levels{80, 100};

        bool operator==(const Alerts&) const = default;
    };
    struct Crab {
        // animate: whether the crab's frames move.
        bool animate = true;
        // rest_after: whole minutes without input after which the crab rests, from 0 (never) to
        // HIGHEST_REST_AFTER.
        std::chrono::minutes restAfter{5};

        bool operator==(const Crab&) const = default;
    };
    struct Machines {
        // folders: other machines' Claude folders, as written, empty entries left out.
        std::vector<std::string> folders;

        bool operator==(const Machines&) const = default;
    };
    struct Estimate {
        // calibrate: whether the local estimate may divide by budgets learnt from the service's
        // last figures.
        bool calibrate = true;

        bool operator==(const Estimate&) const = default;
    };

    // A group [account NAME]: one of the user's accounts, NAME made of letters, digits, '-' and
    // '_'; a group of another name is no account.
    struct Account {
        std::string name;
        // folder: the account's Claude folder, as written.
        std::string folder;
        // machines: the account's folders copied from other machines, as written, empty entries
        // left out.
        std::vector<std::string> machines;

        bool operator==(const Account&) const = default;
    };
    struct Accounts {
        // show: the account the tray and the snapshot show, by name; empty for the active one.
        std::string show;

        bool operator==(const Accounts&) const = default;
    };

    Alerts alerts;
    Crab crab;
    Machines machines;
    Estimate estimate;
    std::vector<Account> accounts; // by name
    Accounts accountsShown;

    bool operator==(const TidepoolConfig&) const = default;
};

// $XDG_CONFIG_HOME/tidepool/tidepool.conf, or ~/.config/tidepool/tidepool.conf; empty when
// there is no home directory either.
std::string tidepoolConfPath();

// Whether `name` can name an account: letters, digits, '-' and '_', at least one.
bool isAccountName(std::string_view name);

TidepoolConfig tidepoolConfigFrom(const IniFile& file);

// The file at `path`, read now; the defaults when it is absent, cannot be read or `path` is
// empty. Only reads.
TidepoolConfig readTidepoolConfig(const std::string& path);

} // namespace tidepool
