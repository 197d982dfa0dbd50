// Which alert levels a completed usage snapshot has newly reached, per window and per account.
#pragma once

#include "system/instant.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidepool {

enum class AlertWindow { fiveHours, sevenDays };

struct AlertCrossing {
    AlertWindow window;
    int levelPercent;

    bool operator==(const AlertCrossing&) const = default;
};

// Where one level stands for one source of figures: not yet seen, armed (the next figure at or
// above it is a crossing), or reached (told, or already reached when first seen).
enum class LevelMark { unknown, armed, reached };

// One window's marks, one per configured level in the levels' order, kept apart for the
// service's figure and the local estimate, and the reset of the service's current window.
struct WindowAlertState {
    std::vector<LevelMark> service;
    std::vector<LevelMark> estimate;
    std::optional<Instant> serviceReset;

    bool operator==(const WindowAlertState&) const = default;
};

// Empty before the first snapshot.
struct AlertState {
    WindowAlertState w5h;
    WindowAlertState w7d;

    bool operator==(const AlertState&) const = default;
};

// What one snapshot says, as the model holds it.
struct AlertFigures {
    double fraction5h = 0.0;
    double fraction7d = 0.0;
    // The service's figure; otherwise the local estimate.
    bool isAPISource = false;
    std::optional<Instant> resets5h = std::nullopt;
    std::optional<Instant> resets7d = std::nullopt;
};

// How far in percentage points a figure falls below a reached level before the level is armed
// again.
constexpr int REARM_POINTS = 5;

struct AlertStep {
    AlertState state;
    std::vector<AlertCrossing> crossings;
};

// A level is reached when the fraction's whole percent, as the tray title shows it, is at or
// above it; a crossing is a level reached by an armed mark. A level is armed at its source's
// first figure below it (a level already reached then, as after launch, is old news), and again
// once the figure falls at least REARM_POINTS below it (to 0 for the lowest levels) or, for the
// service's figure, once the window's reset that the service gave has passed at `now`. The two
// sources keep their own marks, since their figures are different measures: a switch between
// them is never a crossing and arms nothing, and each source's marks carry over while the other
// is shown. A NaN fraction leaves its window's marks as they were. Crossings come 5-hour window
// first, each window's levels in the order given.
AlertStep alertStep(const AlertState& previous, const AlertFigures& figures,
                    const std::vector<int>& levels, Instant now);

// One account's crossing; the account by its name.
struct AccountAlertCrossing {
    std::string account;
    AlertCrossing crossing;

    bool operator==(const AccountAlertCrossing&) const = default;
};

struct AccountsAlertStep {
    std::map<std::string, AlertState> states; // by account name
    std::vector<AccountAlertCrossing> crossings;
};

// alertStep for each account of `figures` (name and figures, in the accounts' order) from its
// own state in `previous`: an account's figures never cross or arm another's levels. An account
// not in `figures` is dropped, so one that comes back starts afresh. Crossings come in the
// accounts' order.
AccountsAlertStep
accountsAlertStep(const std::map<std::string, AlertState>& previous,
                  const std::vector<std::pair<std::string, AlertFigures>>& figures,
                  const std::vector<int>& levels, Instant now);

} // namespace tidepool
