// Which alert levels a completed usage snapshot has newly reached, per window.
#pragma once

#include <vector>

namespace tidepool {

enum class AlertWindow { fiveHours, sevenDays };

struct AlertCrossing {
    AlertWindow window;
    int levelPercent;

    bool operator==(const AlertCrossing&) const = default;
};

// Where a window stood against one level at the last snapshot that gave the window a number.
enum class LevelMark { unknown, below, reached };

// One mark per configured level, in the levels' order; empty before the first snapshot.
struct AlertState {
    std::vector<LevelMark> marks5h;
    std::vector<LevelMark> marks7d;

    bool operator==(const AlertState&) const = default;
};

struct AlertStep {
    AlertState state;
    std::vector<AlertCrossing> crossings;
};

// A level is reached when the fraction's whole percent, as the tray title shows it, is at or
// above it. A crossing is a level reached now that was below at the previous snapshot, so a
// level already reached at a window's first number (after launch) is not one, and falling back
// below a level arms it again. A NaN fraction leaves its window's marks as they were. Crossings
// come 5-hour window first, each window's levels in the order given.
AlertStep alertStep(const AlertState& previous, double pct5h, double pct7d,
                    const std::vector<int>& levels);

} // namespace tidepool
