// Ending the program when the desktop has had no way to show the status item for a while.
#pragma once

#include "shell/platform/session_facts.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace tidepool {

using UnseenClock = std::chrono::steady_clock;

// How long the item may go without any way to be shown before the program exits with a failure
// status, so that a service manager can start it again in a working session.
inline constexpr std::chrono::seconds UNSEEN_EXIT_AFTER{30};

struct UnseenStep {
    // Since when the item has had no way to be shown; empty while it has one.
    std::optional<UnseenClock::time_point> since;
    bool exitNow = false;
};

// One look at `now`: `canShow` clears the clock; otherwise it starts at the first look without
// a way, and the exit is due once UNSEEN_EXIT_AFTER has passed since then.
UnseenStep unseenStep(std::optional<UnseenClock::time_point> since, bool canShow,
                      UnseenClock::time_point now);

// Looks once a second whether the item can be shown: over the session bus, where a
// StatusNotifierWatcher may be or come back, or in an XEmbed tray on X11 (as `session` says).
// After
// UNSEEN_EXIT_AFTER with neither (the bus connection lost and no tray), calls `expired` once.
class UnseenItemTimeout : public QObject {
public:
    UnseenItemTimeout(std::function<void()> expired, const SessionFacts& session,
                      QDBusConnection connection = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);

private:
    void look();

    std::function<void()> expired_;
    SessionFacts session_;
    QDBusConnection connection_;
    QTimer* timer_;
    std::optional<UnseenClock::time_point> since_;
};

} // namespace tidepool
