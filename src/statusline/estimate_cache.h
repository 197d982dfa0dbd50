// The status line's last estimate from the transcripts, kept for a minute so that the redraws
// that follow do not scan both windows again.
#pragma once

#include "system/instant.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidepool {

// An estimate younger than this is shown instead of a new scan.
constexpr double ESTIMATE_REUSE_SECONDS = 60;

struct Estimate {
    double fraction5h = 0;
    double fraction7d = 0;
};

// The entry's text: the two fractions, the instant the scan began and the transcript folder it
// scanned.
std::string estimateEntryText(const Estimate& estimate, Instant madeAt,
                              std::string_view projectsDir);

// The estimate in `text` when it is a valid entry for `projectsDir` made at most
// ESTIMATE_REUSE_SECONDS before `now`; an entry from the future is not taken either.
std::optional<Estimate> freshEstimate(std::string_view text, Instant now,
                                      std::string_view projectsDir);

// `cacheFolder`/tidepool/statusline-estimate.json, or statusline-estimate-<account>.json for a
// named account (account_set); empty when `cacheFolder` is.
std::string estimatePathIn(const std::string& cacheFolder, std::string_view account = {});

// freshEstimate of the file at `path`; absent when it cannot be read or its folder is not one
// of this user's.
std::optional<Estimate> loadFreshEstimate(const std::string& path, Instant now,
                                          std::string_view projectsDir);

// Replaces the file at `path` (mode 0600) in one step, creating its folder and that folder's
// parent with mode 0700 when they are missing. Fails, writing nothing, when its folder is not
// one of this user's.
bool storeEstimate(const std::string& path, const Estimate& estimate, Instant madeAt,
                   std::string_view projectsDir);

} // namespace tidepool
