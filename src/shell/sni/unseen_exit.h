// Ending the program when the desktop has had no way to show the status item for a while.
#pragma once

#include "shell/unseen_step.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace tidepool {

// Looks once a second whether the item can be shown: over the session bus, where a
// StatusNotifierWatcher may be or come back, or in an XEmbed tray on X11. After
// UNSEEN_EXIT_AFTER with neither (the bus connection lost and no tray), calls `expired` once.
class UnseenExit : public QObject {
public:
    UnseenExit(std::function<void()> expired,
               QDBusConnection connection = QDBusConnection::sessionBus(),
               QObject* parent = nullptr);

private:
    void look();

    std::function<void()> expired_;
    QDBusConnection connection_;
    QTimer* timer_;
    std::optional<UnseenClock::time_point> since_;
};

} // namespace tidepool
