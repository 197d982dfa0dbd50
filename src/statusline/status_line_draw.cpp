// drawStatusLine: the service's figures stored when the input carries them, else a fresh cache
// or the estimate shown; a chained command's output printed in place of the own line.
#include "statusline/status_line_draw.h"

#include "statusline/estimate_cache.h"
#include "statusline/rate_limits_writer.h"
#include "statusline/status_line_chain.h"
#include "statusline/status_line_input.h"
#include "statusline/status_line_text.h"
#include "system/atomic_file.h"
#include "system/bounded_read.h"
#include "system/home_directory.h"
#include "system/stop_signals.h"
#include "usage/accounts_usage.h"
#include "usage/claude_paths.h"
#include "usage/load_usage.h"
#include "usage/rate_limits_cache.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace tidepool {

namespace {

using namespace std::chrono_literals;

// How long after the start standard input may stay open before the input so far is used.
constexpr auto INPUT_BOUND = 5s;
// Older than any writer still at work: one write takes milliseconds.
constexpr double STALE_TEMPORARY_SECONDS = 60;

// The estimate from the transcripts. Claude Code redraws often, and a scan of both windows
// costs far more than a redraw, so an estimate made within the last minute is shown again.
std::string estimateLine(const UsageSources& sources, const std::string& account) {
    const std::string path = estimatePathIn(userCacheFolder(), account);
    const Instant now = currentInstant();
    // The estimate kept is for the same folders: another set of machines counts otherwise.
    std::string folders;
    for (const UsageRoot& root : sources.roots) {
        folders += (folders.empty() ? "" : "\n") + root.projectsDir;
    }
    if (const auto kept = loadFreshEstimate(path, now, folders)) {
        return estimateLineText(kept->fraction5h, kept->fraction7d);
    }
    IncrementalUsage incremental(sources);
    incremental.keepLedgersIn(userCacheFolder(), account);
    const UsageData usage = incremental.load();
    // A cache that turned fresh during the scan is the service's figure, not an estimate.
    if (usage.isAPISource) {
        return statusLineText(usage.fraction5h, usage.fraction7d);
    }
    if (storeEstimate(path, {usage.fraction5h, usage.fraction7d}, now, folders)) {
        removeStaleTemporaries(path, currentInstant(), STALE_TEMPORARY_SECONDS);
    }
    return estimateLineText(usage.fraction5h, usage.fraction7d);
}

// Stores the service's figures from the input, when it carries them, and returns them.
std::optional<StatusLineLimits> storeFigures(const BoundedInput& input) {
    // Input that stops coming without its end is taken as it stands.
    const bool usable = input.end == InputEnd::endOfInput || input.end == InputEnd::timeUp;
    auto limits = usable ? parseStatusLineInput(input.bytes) : std::nullopt;
    if (limits) {
        // Without a home directory there is no place for the cache; the line still shows.
        if (!homeDirectory().empty()) {
            const Instant now = currentInstant();
            writeRateLimitsCache(claudeDir(), rateCache(),
                                 rateLimitsCacheText(limits->figures, now));
            // A run killed between creating its temporary file and the rename leaves it behind.
            removeStaleTemporaries(rateCache(), now, STALE_TEMPORARY_SECONDS);
        }
    }
    return limits;
}

// What the status line counts and the account it counts for: with accounts configured, the one
// whose folder it runs under; otherwise, or when it runs under no account's folder, this
// session's folder with [machines], as without accounts.
std::pair<UsageSources, std::string> ownSources() {
    const TidepoolConfig config = readTidepoolConfig(tidepoolConfPath());
    if (!config.accounts.empty()) {
        const AccountSet set = accountSetFrom(config, claudeDir());
        if (const auto account = accountOfFolder(set, claudeDir())) {
            const AccountFolders& folders = set.accounts[*account];
            return {usageSourcesOf(folders.folders, config.estimate.calibrate), folders.name};
        }
    }
    return {usageSourcesFrom(config), std::string()};
}

std::string ownLine(const std::optional<StatusLineLimits>& limits) {
    if (limits) {
        return statusLineText(limits->fraction5h, limits->fraction7d);
    }
    // A fresh cache, of this machine or another's, holds the service's own figures and saves
    // the transcript scan.
    auto [sources, account] = ownSources();
    const UsagePlan plan = planUsage(sources, currentInstant());
    if (plan.current) {
        return statusLineText(plan.current->limits.fraction5h, plan.current->limits.fraction7d);
    }
    // A folder whose cache was not read in time (a stuck mount) would hold up the estimate as
    // long again: it is left out of it.
    std::erase_if(sources.roots, [&](const UsageRoot& root) {
        return std::find(plan.leftOut.begin(), plan.leftOut.end(), root.folder) !=
               plan.leftOut.end();
    });
    return estimateLine(sources, account);
}

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void drawStatusLine(const std::vector<std::string>& chained) {
    try {
        const auto start = std::chrono::steady_clock::now();
        const BoundedInput input = readBounded(STDIN_FILENO, STATUS_LINE_INPUT_LIMIT, INPUT_BOUND);
        const auto limits = storeFigures(input);
        if (!chained.empty()) {
            // Input beyond the limit is not parsed, but the command gets it all, within the
            // same bound.
            const int rest = input.end == InputEnd::overLimit ? STDIN_FILENO : -1;
            const auto inputLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + INPUT_BOUND - std::chrono::steady_clock::now());
            std::optional<std::string> output;
            int stoppedBy = 0;
            {
                // Ended from outside, the program first ends the command and what it started.
                StopSignals stops({SIGTERM, SIGINT, SIGHUP});
                output = runChained(chained, input.bytes, rest, {.input = std::max(inputLeft, 0ms)},
                                    stops.descriptor());
                stoppedBy = stops.take();
            }
            if (stoppedBy != 0) {
                // As the signal would have ended it: by its default action.
                std::signal(stoppedBy, SIG_DFL);
                std::raise(stoppedBy);
            }
            if (output) {
                print(*output);
                return;
            }
        }
        print(ownLine(limits) + "\n");
    } catch (const std::exception&) {
        print("\n");
    }
}

} // namespace tidepool
