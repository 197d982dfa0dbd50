// Whether a StatusNotifierWatcher owns its name on the session bus, followed as it comes and goes.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace tidepool {

class WatcherPresence : public QObject {
    Q_OBJECT
public:
    explicit WatcherPresence(QDBusConnection connection = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    bool isPresent() const { return present_; }

signals:
    // Only on a change: a watcher appeared where none was, or the last one went away, also
    // with the whole bus (the connection lost is seen within a second).
    void presenceChanged(bool present);

private:
    void update(bool present);

    QDBusConnection connection_;
    QDBusServiceWatcher* watch_;
    bool present_ = false;
};

} // namespace tidepool
