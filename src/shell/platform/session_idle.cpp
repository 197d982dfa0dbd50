// SessionIdleWatch: Mutter's idle monitor, else the X server's or the Wayland compositor's, else
// the screen saver's.
#include "shell/platform/session_idle.h"

#include "shell/platform/x11.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace tidepool {
namespace {

struct IdleAddress {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
};

const IdleAddress MUTTER{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                         "org.gnome.Mutter.IdleMonitor", "GetIdletime"};
const IdleAddress SCREEN_SAVER{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "GetSessionIdleTime"};

// The sources in the order asked. The X server counts all input where it serves the whole
// session, and the Wayland compositor where it does, and both come before the screen saver,
// which some desktops' screen savers answer in seconds instead of Plasma's milliseconds.
enum IdleSource : size_t { mutterSource, x11Source, waylandSource, screenSaverSource, sourceCount };

// Mutter answers a uint64, the screen saver a uint32; both in milliseconds.
std::optional<std::chrono::milliseconds> idleTimeIn(const QDBusMessage& reply) {
    // An error reply, such as for a service that is not running, becomes nothing, which askFrom
    // takes as the sign to try the next source.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return std::nullopt;
    }
    bool ok = false;
    // QVariant converts both integer widths, so one reader serves both services.
    const qulonglong milliseconds = reply.arguments().first().toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

} // namespace

// At most one of the X11 and Wayland sources is active. On xcb inside a Wayland session, x11Idle_
// is false and wayland_ is made, so the X server is not asked there.
SessionIdleWatch::SessionIdleWatch(QDBusConnection sessionBus, const SessionFacts& session,
                                   QObject* parent)
    : SessionIdle(parent), sessionBus_(std::move(sessionBus)),
      x11Idle_(session.platform == QLatin1String("xcb") && !session.waylandSession) {
    if (session.waylandSession) {
        // The monitor is a child of this object and takes over the socket descriptor, closing it
        // if it is never used.
        wayland_ = new WaylandIdleMonitor({.socketPath = session.waylandSocket,
                                           .socketDescriptor = session.waylandSocketDescriptor},
                                          this);
    }
}

void SessionIdleWatch::ask(Answer answer) {
    askFrom(answered_, std::move(answer));
}

// Tries `source` and, when it has nothing, calls itself with the next one, handing `answer` along
// by move, so that it runs once per ask. The steps may run at once or from a later event, so
// answered_ changes only when a source replies or the list runs out.
void SessionIdleWatch::askFrom(size_t source, Answer answer) {
    if (source >= sourceCount) {
        // The list ends here without wrapping round. If the screen saver (3) answered last time
        // and now fails, this ask gets nothing although 0 to 2 were not tried; the reset makes the
        // next ask start from Mutter again.
        answered_ = mutterSource;
        answer(std::nullopt);
        return;
    }
    if (source == x11Source) {
        // The X server is queried directly, so this answer arrives before ask() returns.
        if (const auto idle = x11Idle_ ? x11::idleTime() : std::nullopt) {
            answered_ = x11Source;
            answer(idle);
        } else {
            askFrom(source + 1, std::move(answer));
        }
        return;
    }
    if (source == waylandSource) {
        if (wayland_ == nullptr) {
            askFrom(source + 1, std::move(answer));
            return;
        }
        // `mutable` lets the lambda move the stored answer on to the next source.
        wayland_->ask([this, answer = std::move(answer)](
                          std::optional<std::chrono::milliseconds> idle) mutable {
            // Tests for a value, not for a nonzero time: zero, from a user who is active now, is
            // an answer and ends the search.
            if (idle) {
                answered_ = waylandSource;
                answer(idle);
            } else {
                askFrom(waylandSource + 1, std::move(answer));
            }
        });
        return;
    }
    if (!sessionBus_.isConnected()) {
        askFrom(source + 1, std::move(answer));
        return;
    }
    const IdleAddress& address = source == mutterSource ? MUTTER : SCREEN_SAVER;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(address.service), QString::fromLatin1(address.path),
        QString::fromLatin1(address.interface), QString::fromLatin1(address.method));
    // This object is both the watcher's parent and the connection's context, so destroying it
    // drops the pending answer.
    auto* watcher = new QDBusPendingCallWatcher(sessionBus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, source, answer = std::move(answer)](QDBusPendingCallWatcher* finished) mutable {
                // Deferred, because the watcher is still emitting this signal.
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
