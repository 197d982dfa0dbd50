// Polling for the system tray.
#include "shell/tray/system_tray_wait.h"

#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QThread>

namespace tidepool {
namespace {

// Looks for a tray every 100 ms until one is there or the deadline passes, blocking the calling
// thread in between; a separate check answers for X11 at once.
constexpr std::chrono::milliseconds TRAY_POLL_PERIOD{100};

} // namespace

bool waitForSystemTray(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Tested after the look, so a zero timeout still gets one look.
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(TRAY_POLL_PERIOD.count()));
    }
    return true;
}

bool xembedTrayAvailable(const SessionFacts& session) {
    return session.platform == QLatin1String("xcb") && QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tidepool
