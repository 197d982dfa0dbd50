// SessionIdleWatch: Mutter's idle monitor, the screen saver's session idle time, else X11's.
#include "shell/platform/session_idle.h"

#include "shell/platform/x11.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>
#include <utility>

namespace tidepool {
namespace {

struct IdleAddress {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
};

// The D-Bus sources, in the order asked; the X server comes after them.
constexpr std::array<IdleAddress, 2> IDLE_SOURCES{{
    {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
     "org.gnome.Mutter.IdleMonitor", "GetIdletime"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
     "GetSessionIdleTime"},
}};
constexpr size_t X11_SOURCE = IDLE_SOURCES.size();

// Mutter answers a uint64, the screen saver a uint32; both in milliseconds.
std::optional<std::chrono::milliseconds> idleTimeIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong milliseconds = reply.arguments().first().toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

} // namespace

SessionIdleWatch::SessionIdleWatch(QDBusConnection sessionBus, const SessionFacts& session,
                                   QObject* parent)
    : SessionIdle(parent), sessionBus_(std::move(sessionBus)),
      x11Idle_(session.platform == QLatin1String("xcb") && !session.waylandSession) {}

void SessionIdleWatch::ask(Answer answer) {
    askFrom(answered_, std::move(answer));
}

void SessionIdleWatch::askFrom(size_t source, Answer answer) {
    if (source == X11_SOURCE) {
        const auto idle = x11Idle_ ? x11::idleTime() : std::nullopt;
        answered_ = idle ? X11_SOURCE : 0;
        answer(idle);
        return;
    }
    if (!sessionBus_.isConnected()) {
        askFrom(X11_SOURCE, std::move(answer));
        return;
    }
    const IdleAddress& address = IDLE_SOURCES[source];
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(address.service), QString::fromLatin1(address.path),
        QString::fromLatin1(address.interface), QString::fromLatin1(address.method));
    auto* watcher = new QDBusPendingCallWatcher(sessionBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, source, answer = std::move(answer)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                if (const auto idle = idleTimeIn(finished->reply())) {
                    answered_ = source;
                    answer(idle);
                } else {
                    askFrom(source + 1, std::move(answer));
                }
            });
}

} // namespace tidepool
