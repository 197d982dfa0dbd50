// DesktopNotifier: the Notify call, its reply, and the server's action and close signals.
#include "shell/alerts/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace tidepool {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
const QString DEFAULT_ACTION = QStringLiteral("default");
// The installed icon and desktop entry.
const QString APP_ID = QStringLiteral("com.reefcount.menubar.kelp");

uchar urgencyByte(AlertUrgency urgency) {
    return urgency == AlertUrgency::critical ? 2 : 1;
}

} // namespace

DesktopNotifier::DesktopNotifier(std::function<void()> open, QObject* parent)
    : QObject(parent), bus_(QDBusConnection::sessionBus()), open_(std::move(open)) {
    // Matched on the name, so only its current owner's signals arrive, whenever it appears.
    // Each match on a name asks the bus for its owner, a call libdbus aborts on once the bus
    // has gone away, so the connection is checked right before each.
    if (!bus_.isConnected()) {
        return;
    }
    bus_.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                 SLOT(handleActionInvoked(uint, QString)));
    if (!bus_.isConnected()) {
        return;
    }
    bus_.connect(SERVICE, PATH, INTERFACE, QStringLiteral("NotificationClosed"), this,
                 SLOT(handleNotificationClosed(uint, uint)));
}

void DesktopNotifier::notify(const AlertNotice& notice) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(urgencyByte(notice.urgency))},
        {QStringLiteral("desktop-entry"), APP_ID},
    };
    // Every crossing is news of its own, so no notification replaces an earlier one.
    call << QStringLiteral("Tidepool") << uint(0) << APP_ID << notice.summary << notice.body
         << QStringList{DEFAULT_ACTION, QStringLiteral("Open")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid()) {
                    shown_.insert(reply.value());
                }
                finished->deleteLater();
            });
}

void DesktopNotifier::handleActionInvoked(uint id, const QString& actionKey) {
    if (actionKey == DEFAULT_ACTION && shown_.contains(id) && open_) {
        open_();
    }
}

void DesktopNotifier::handleNotificationClosed(uint id, uint) {
    shown_.remove(id);
}

} // namespace tidepool
