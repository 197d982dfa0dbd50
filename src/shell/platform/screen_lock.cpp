// ScreenLockWatch: the screen saver's GetActive and ActiveChanged, else logind's LockedHint.
#include "shell/platform/screen_lock.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <array>
#include <functional>

namespace tidepool {
namespace {

struct ScreenSaverAddress {
    const char* service;
    const char* path;
    const char* interface;
};

// In the order asked; KDE answers at both of its paths.
constexpr std::array<ScreenSaverAddress, 3> SCREEN_SAVERS{{
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
}};

const QString LOGIN = QStringLiteral("org.freedesktop.login1");
const QString LOGIN_SESSION = QStringLiteral("org.freedesktop.login1.Session");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString LOCKED_HINT = QStringLiteral("LockedHint");

// Runs `handle` with the call's reply once it comes, on the connection's thread.
void whenAnswered(QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                  std::function<void(const QDBusMessage&)> handle) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [handle = std::move(handle)](QDBusPendingCallWatcher* finished) {
                         handle(finished->reply());
                         finished->deleteLater();
                     });
}

QDBusMessage propertyGet(const QString& path, const QString& name) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(LOGIN, path, PROPERTIES, QStringLiteral("Get"));
    call << LOGIN_SESSION << name;
    return call;
}

// The value of a Properties.Get reply, unwrapped.
QVariant propertyValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

void ScreenLock::setLocked(bool locked) {
    if (locked != locked_) {
        locked_ = locked;
        emit lockedChanged(locked);
    }
}

ScreenLockWatch::ScreenLockWatch(QDBusConnection sessionBus, QDBusConnection systemBus,
                                 QObject* parent)
    : ScreenLock(parent), sessionBus_(std::move(sessionBus)), systemBus_(std::move(systemBus)) {
    if (!sessionBus_.isConnected()) {
        askLogind();
        return;
    }
    for (const ScreenSaverAddress& saver : SCREEN_SAVERS) {
        // A match on a name asks the bus for its owner, a call libdbus aborts on once the bus
        // has gone away; the bus may go at any of these round trips. Its questions then fail
        // at once and logind is asked.
        if (!sessionBus_.isConnected()) {
            break;
        }
        sessionBus_.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                            QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"),
                            this, SLOT(handleActiveChanged(bool)));
    }
    askScreenSaver(0);
}

void ScreenLockWatch::askScreenSaver(size_t index) {
    if (index == SCREEN_SAVERS.size()) {
        askLogind();
        return;
    }
    const ScreenSaverAddress& saver = SCREEN_SAVERS[index];
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
        QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
    whenAnswered(sessionBus_, call, this, [this, index](const QDBusMessage& reply) {
        const QList<QVariant> arguments = reply.arguments();
        if (reply.type() == QDBusMessage::ReplyMessage && arguments.size() == 1 &&
            arguments.first().typeId() == QMetaType::Bool) {
            setLocked(arguments.first().toBool());
        } else {
            askScreenSaver(index + 1);
        }
    });
}

void ScreenLockWatch::handleActiveChanged(bool active) {
    setLocked(active);
}

void ScreenLockWatch::askLogind() {
    if (!systemBus_.isConnected()) {
        return;
    }
    // "auto" is this process's session, or the user's display session for a process outside
    // any (a per-user service); its changes are signalled on the session's own path only.
    whenAnswered(
        systemBus_,
        propertyGet(QStringLiteral("/org/freedesktop/login1/session/auto"), QStringLiteral("Id")),
        this, [this](const QDBusMessage& reply) {
            const QVariant id = propertyValue(reply);
            if (id.typeId() != QMetaType::QString) {
                return;
            }
            QDBusMessage call = QDBusMessage::createMethodCall(
                LOGIN, QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
            call << id.toString();
            whenAnswered(systemBus_, call, this, [this](const QDBusMessage& found) {
                if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() == 1) {
                    followSession(found.arguments().first().value<QDBusObjectPath>().path());
                }
            });
        });
}

void ScreenLockWatch::followSession(const QString& path) {
    // The bus may have gone away while the session was looked up; see the constructor.
    if (path.isEmpty() || !systemBus_.isConnected()) {
        return;
    }
    systemBus_.connect(LOGIN, path, PROPERTIES, QStringLiteral("PropertiesChanged"), this,
                       SLOT(handleSessionProperties(QString, QVariantMap, QStringList)));
    whenAnswered(systemBus_, propertyGet(path, LOCKED_HINT), this,
                 [this](const QDBusMessage& reply) {
                     const QVariant locked = propertyValue(reply);
                     if (locked.typeId() == QMetaType::Bool) {
                         setLocked(locked.toBool());
                     }
                 });
}

void ScreenLockWatch::handleSessionProperties(const QString& interface, const QVariantMap& changed,
                                              const QStringList&) {
    const QVariant locked = changed.value(LOCKED_HINT);
    if (interface == LOGIN_SESSION && locked.typeId() == QMetaType::Bool) {
        setLocked(locked.toBool());
    }
}

} // namespace tidepool
