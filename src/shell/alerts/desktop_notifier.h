// Usage alerts as desktop notifications through org.freedesktop.Notifications.
#pragma once

#include "shell/alerts/alert_notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <functional>

namespace tidepool {

// Each notice is one Notify call with a default action; choosing it on a notification this
// object sent runs `open`. The calls are asynchronous and their replies are only read for the
// notification's id: with no notification server on the bus, or one that fails, nothing
// happens and nothing is printed.
class DesktopNotifier : public QObject, public AlertNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(std::function<void()> open, QObject* parent = nullptr);

    void notify(const AlertNotice& notice) override;

private slots:
    void handleActionInvoked(uint id, const QString& actionKey);
    void handleNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    std::function<void()> open_;
    // The ids the server gave our notifications that it has not closed yet.
    QSet<uint> shown_;
};

} // namespace tidepool
