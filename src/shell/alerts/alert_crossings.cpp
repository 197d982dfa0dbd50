// The crossing rule for usage alerts.
#include "shell/alerts/alert_crossings.h"

#include "usage/percent_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tidepool {
namespace {

void stepWindow(AlertWindow window, const std::vector<LevelMark>& previous, double fraction,
                const std::vector<int>& levels, std::vector<LevelMark>& marks,
                std::vector<AlertCrossing>& crossings) {
    marks = previous;
    // State made for another list of levels says nothing about these.
    if (marks.size() != levels.size()) {
        marks.assign(levels.size(), LevelMark::unknown);
    }
    if (std::isnan(fraction)) {
        return;
    }
    const int64_t percent = wholePercent(fraction);
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelMark now = percent >= levels[i] ? LevelMark::reached : LevelMark::below;
        if (marks[i] == LevelMark::below && now == LevelMark::reached) {
            crossings.push_back({window, levels[i]});
        }
        marks[i] = now;
    }
}

} // namespace

AlertStep alertStep(const AlertState& previous, double pct5h, double pct7d,
                    const std::vector<int>& levels) {
    AlertStep step;
    stepWindow(AlertWindow::fiveHours, previous.marks5h, pct5h, levels, step.state.marks5h,
               step.crossings);
    stepWindow(AlertWindow::sevenDays, previous.marks7d, pct7d, levels, step.state.marks7d,
               step.crossings);
    return step;
}

} // namespace tidepool
