// How long the session's user has given no input, from the desktop, the X server or the
// Wayland compositor.
#pragma once

#include "shell/platform/session_facts.h"
#include "shell/platform/wayland_idle_monitor.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tidepool {

// What the crab asks; tests answer it themselves.
class SessionIdle : public QObject {
public:
    using QObject::QObject;
    using Answer = std::function<void(std::optional<std::chrono::milliseconds> idleTime)>;

    // Calls `answer` with the idle time, or nothing when no source answers, once it is known
    // (on a later turn of the event loop or at once). Answers to a destroyed SessionIdle never
    // come.
    virtual void ask(Answer answer) = 0;
};

// Asks GNOME's org.gnome.Mutter.IdleMonitor; then, on X11 outside a Wayland session (under
// XWayland the X server sees only input to X11 windows), the X server's screen saver extension;
// then, in a Wayland session, the compositor's idle notifier (wlroots' and KWin's); then
// org.freedesktop.ScreenSaver's GetSessionIdleTime, in milliseconds as Plasma answers it.
// The source that answered is asked first the next time. D-Bus calls are asynchronous.
class SessionIdleWatch : public SessionIdle {
public:
    SessionIdleWatch(QDBusConnection sessionBus, const SessionFacts& session,
                     QObject* parent = nullptr);

    void ask(Answer answer) override;

private:
    void askFrom(size_t source, Answer answer);

    QDBusConnection sessionBus_;
    bool x11Idle_;
    // Made in a Wayland session; it connects when first asked.
    WaylandIdleMonitor* wayland_ = nullptr;
    size_t answered_ = 0;
};

} // namespace tidepool
