// tidepool-snapshot --follow: the snapshot printed again each time what it prints changes.
#pragma once

#include "usage/accounts_usage.h"

#include "usage/usage_watch.h"

#include <functional>
#include <memory>
#include <string>

// The accounts followed and what watching them takes, as tidepool.conf gives them now.
struct FollowedAccounts {
    std::unique_ptr<tidepool::AccountsUsage> usage;
    tidepool::WatchedUsage watched;
};

// Prints `render` of the snapshot of `configured`'s accounts, then a new line each time the
// rendering would change (updatedAt aside), within a second of a change to any account's
// transcripts or rate-limit caches, re-tallied at least once a minute. Ends with 0 on SIGTERM or
// SIGINT or when the output is closed, 1 when the output fails otherwise. `configured` is asked
// again when tidepool.conf changes or a root comes or goes, told whether it is the start.
int followSnapshot(const std::function<FollowedAccounts(bool start)>& configured,
                   const std::function<std::string(const tidepool::AccountsSnapshot&)>& render);
