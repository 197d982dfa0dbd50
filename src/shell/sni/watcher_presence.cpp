// Following the watcher's name owner.
#include "shell/sni/watcher_presence.h"

#include "shell/sni/status_notifier_item.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace tidepool {

// Keeps one flag, present_, fed from two sources: owner changes of the watched bus name, and a
// one-second timer that notices a lost connection. Both go through update(), which emits only when
// the flag flips. The constructor sets the flag directly and emits nothing, so a creator reads
// isPresent() for the starting state.
WatcherPresence::WatcherPresence(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(connection),
      watch_(new QDBusServiceWatcher(QLatin1String(WATCHER_SERVICE), connection,
                                     QDBusServiceWatcher::WatchForOwnerChange, this)) {
    connect(watch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                update(!newOwner.isEmpty());
            });
    // The watch is connected before this query, so a change of owner after the answer still
    // arrives as a signal.
    present_ = connection.isConnected() && connection.interface() &&
               connection.interface()->isServiceRegistered(QLatin1String(WATCHER_SERVICE));
    // A bus that goes away sends no owner change; its connection just stops being connected.
    auto* disconnection = new QTimer(this);
    connect(disconnection, &QTimer::timeout, this, [this] {
        if (present_ && !connection_.isConnected()) {
            update(false);
        }
    });
    disconnection->start(std::chrono::seconds(1));
}

void WatcherPresence::update(bool present) {
    if (present == present_) {
        return;
    }
    present_ = present;
    emit presenceChanged(present_);
}

} // namespace tidepool
