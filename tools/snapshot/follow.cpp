// The follow loop: a line within a second of each change, a re-tally each minute (every few
// seconds while a folder is left out), until stopped.
#include "follow.h"
#include "output_line.h"

#include "system/cancel_token.h"
#include "system/detached_worker.h"
#include "system/stop_signals.h"
#include "usage/accounts_usage.h"
#include "usage/usage_watch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto CHANGE_GAP = std::chrono::seconds(1);
constexpr auto RETALLY = std::chrono::seconds(60);

// Raised once a stop signal waits at `descriptor`, by a thread of its own that only looks, so
// that a load waiting for another machine's folder ends early; the loop still takes the signal.
std::shared_ptr<std::atomic<bool>> stopRequest(int descriptor) {
    auto raised = std::make_shared<std::atomic<bool>>(false);
    const int watched = descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (watched < 0) {
        return raised;
    }
    const auto look = [raised, watched] {
        pollfd wait{watched, POLLIN, 0};
        while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
        }
        raised->store(true);
        close(watched);
    };
    if (!tidepool::startDetachedWorker(look)) {
        close(watched);
    }
    return raised;
}

} // namespace

int followSnapshot(const std::function<FollowedAccounts(bool start)>& configured,
                   const std::function<std::string(const tidepool::AccountsSnapshot&)>& render) {
    tidepool::StopSignals stop;
    const std::shared_ptr<std::atomic<bool>> stopping = stopRequest(stop.descriptor());
    const tidepool::CancelToken cancel(stopping.get());
    tidepool::UsageWatch watch;
    // Every account's folders count, and a line in any of them may change the account shown, so
    // every one is watched.
    FollowedAccounts followed = configured(true);
    watch.watch(followed.watched);
    // Each refresh reads what the watch names, not the whole tree.
    followed.usage->followChanges(watch);

    std::optional<std::string> shown; // the last line printed, rendered without its instant
    Clock::time_point lastRefresh;
    bool leftOut = false; // the last snapshot left a folder out
    // The next refresh when no change is seen: soon while a folder is left out, as its read may
    // end with nothing seen to change.
    const auto retallyAt = [&] {
        return lastRefresh + (leftOut ? tidepool::LEFT_OUT_RECHECK : RETALLY);
    };
    // Prints the snapshot when it differs from the last one printed.
    const auto refresh = [&]() -> std::optional<int> {
        lastRefresh = Clock::now();
        tidepool::AccountsSnapshot snapshot = followed.usage->load(cancel);
        if (cancel.isCancelled()) {
            // Partial: the signal is taken, so that it does not end the program once unblocked.
            stop.arrived();
            return 0;
        }
        leftOut = tidepool::leavesAFolderOut(snapshot);
        const std::string line = render(snapshot);
        for (tidepool::AccountUsage& account : snapshot.accounts) {
            account.data.updatedAt = tidepool::Instant{};
        }
        std::string unstamped = render(snapshot);
        if (shown == unstamped) {
            return std::nullopt;
        }
        shown = std::move(unstamped);
        switch (printLine(line)) {
        case Printed::ok:
            return std::nullopt;
        case Printed::closed:
            return 0;
        case Printed::failed:
            break;
        }
        return 1;
    };

    if (const auto ended = refresh()) {
        return *ended;
    }
    std::optional<Clock::time_point> due; // of the refresh for changes seen
    for (;;) {
        const Clock::time_point deadline = due.value_or(retallyAt());
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waits[] = {
            {stop.descriptor(), POLLIN, 0},
            {watch.descriptor(), POLLIN, 0},
            // Only errors are asked for: a pipe whose reader has gone reports one.
            {STDOUT_FILENO, 0, 0},
        };
        const int ready =
            poll(waits, 3, static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 60000)));
        if (ready < 0 && errno != EINTR) {
            return 1;
        }
        if (waits[0].revents != 0 && stop.arrived()) {
            return 0;
        }
        if ((waits[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return 0;
        }
        if (waits[1].revents != 0) {
            const tidepool::UsageChanges changes = watch.changes();
            followed.usage->noteChanges(watch, changes);
            if (changes.config) {
                // The accounts and their machines' folders may be others now.
                followed = configured(false);
                watch.watch(followed.watched);
                followed.usage->followChanges(watch);
            }
            if ((changes.usage() || changes.config) && !due) {
                due = tidepool::refreshDueAt(lastRefresh, Clock::now(), CHANGE_GAP);
            }
        }
        if (Clock::now() >= due.value_or(retallyAt())) {
            due.reset();
            if (const auto ended = refresh()) {
                return *ended;
            }
        }
    }
}
