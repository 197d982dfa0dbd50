// The crossing rule for usage alerts: arming, reaching and re-arming each level per source and
// per account.
#include "shell/alerts/alert_crossings.h"

#include "usage/percent_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tidepool {
namespace {

// Marks made for another list of levels say nothing about these.
std::vector<LevelMark> marksFor(const std::vector<LevelMark>& previous,
                                const std::vector<int>& levels) {
    // A first snapshot arrives with empty marks, so it too ends up here and starts each level as
    // unknown.
    if (previous.size() != levels.size()) {
        return std::vector<LevelMark>(levels.size(), LevelMark::unknown);
    }
    return previous;
}

WindowAlertState stepWindow(AlertWindow window, const WindowAlertState& previous, double fraction,
                            bool isAPISource, std::optional<Instant> resetsAt,
                            const std::vector<int>& levels, Instant now,
                            std::vector<AlertCrossing>& crossings) {
    // Works on a copy of the marks. The source not shown this time keeps its marks, apart from the
    // service's re-arming below, which also runs while the estimate is shown.
    WindowAlertState state{marksFor(previous.service, levels), marksFor(previous.estimate, levels),
                           previous.serviceReset};
    // The window the service's marks were made in has ended: its levels count afresh.
    if (state.serviceReset && *state.serviceReset <= now) {
        // Only reached marks change. An unknown level stays unknown, so its first figure still
        // cannot count as a crossing.
        std::replace(state.service.begin(), state.service.end(), LevelMark::reached,
                     LevelMark::armed);
        // Left in place, the past reset would re-arm the levels at every later snapshot that
        // brings no new one.
        state.serviceReset.reset();
    }
    // Stored only after the old reset has been checked; the other way round, the new window's
    // reset would hide that the old window had ended. A service figure without a reset keeps the
    // one known before.
    if (isAPISource && resetsAt) {
        state.serviceReset = resetsAt;
    }
    // With no figure there is nothing to compare, but the reset handling above has already taken
    // effect.
    if (std::isnan(fraction)) {
        return state;
    }
    std::vector<LevelMark>& marks = isAPISource ? state.service : state.estimate;
    const int64_t percent = wholePercent(fraction);
    for (size_t i = 0; i < levels.size(); ++i) {
        const bool reached = percent >= levels[i];
        // Compared as the cache's own division gives it, so 75 % is exactly 5 points below 80.
        const bool farBelow = fraction <= std::max(levels[i] - REARM_POINTS, 0) / 100.0;
        // For an armed level of 90, a figure of 90 % is a crossing. Falling to 87 % leaves it
        // reached, so climbing back to 90 % stays silent; at 85 % it is armed again. For a level
        // of 3 the re-arm point is held at 0 rather than -2.
        switch (marks[i]) {
        case LevelMark::unknown:
            marks[i] = reached ? LevelMark::reached : LevelMark::armed;
            break;
        case LevelMark::armed:
            if (reached) {
                crossings.push_back({window, levels[i]});
                marks[i] = LevelMark::reached;
            }
            break;
        case LevelMark::reached:
            if (farBelow) {
                marks[i] = LevelMark::armed;
            }
            break;
        }
    }
    return state;
}

} // namespace

AlertStep alertStep(const AlertState& previous, const AlertFigures& figures,
                    const std::vector<int>& levels, Instant now) {
    AlertStep step;
    // Both calls append to the same list, so their order is what puts the 5-hour crossings first.
    step.state.w5h = stepWindow(AlertWindow::fiveHours, previous.w5h, figures.fraction5h,
                                figures.isAPISource, figures.resets5h, levels, now, step.crossings);
    step.state.w7d = stepWindow(AlertWindow::sevenDays, previous.w7d, figures.fraction7d,
                                figures.isAPISource, figures.resets7d, levels, now, step.crossings);
    return step;
}

AccountsAlertStep
accountsAlertStep(const std::map<std::string, AlertState>& previous,
                  const std::vector<std::pair<std::string, AlertFigures>>& figures,
                  const std::vector<int>& levels, Instant now) {
    AccountsAlertStep step;
    for (const auto& [account, accountFigures] : figures) {
        const auto known = previous.find(account);
        // An account without earlier state starts from an empty one, so its first figures only set
        // marks and raise no crossing.
        AlertStep accountStep = alertStep(known == previous.end() ? AlertState{} : known->second,
                                          accountFigures, levels, now);
        for (const AlertCrossing& crossing : accountStep.crossings) {
            step.crossings.push_back({account, crossing});
        }
        // The new map is filled from the figures alone, which is how accounts no longer listed
        // drop out.
        step.states[account] = std::move(accountStep.state);
    }
    return step;
}

} // namespace tidepool
