// The program's entry: checks for a graphical session and a tray, then runs the delegate.
#include "shell/app_delegate.h"
#include "shell/platform/session_facts.h"
#include "shell/sni/unseen_item_timeout.h"
#include "shell/sni/watcher_presence.h"
#include "shell/tray/desktop_status_item.h"
#include "shell/tray/status_tool_tip.h"
#include "shell/tray/system_tray_wait.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds TRAY_WAIT{5000};

// While QApplication connects to the display, Qt reports a failure as a fatal message and then
// aborts; this turns it into one line and a plain failure status, and keeps Qt's own
// explanations of the same failure off the terminal.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        std::fputs("tidepool: cannot connect to the graphical session\n", stderr);
        _exit(EXIT_FAILURE);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (const auto problem = tidepool::missingGraphicalSession(tidepool::environmentVariable)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return EXIT_FAILURE;
    }

    // The choice is for this process only: programs it starts get the session's environment.
    const std::optional<std::string> platform =
        tidepool::preferredPlatform(tidepool::environmentVariable);
    if (platform) {
        setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    }
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    if (platform) {
        unsetenv("QT_QPA_PLATFORM");
    }
    QApplication::setApplicationName(QStringLiteral("Tidepool"));
    QApplication::setApplicationVersion(QStringLiteral(TIDEPOOL_VERSION));
    // The popover and the About dialog come and go; only quitting ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const tidepool::SessionFacts session = tidepool::readSessionFacts();

    // A StatusNotifierWatcher on the bus is a tray host too, one Qt's own check may not see.
    if (!tidepool::WatcherPresence().isPresent() && !tidepool::waitForSystemTray(TRAY_WAIT)) {
        std::fputs("tidepool: no system tray to show the status item in\n", stderr);
        return EXIT_FAILURE;
    }

    // The status item is made at launch, when the delegate and its model exist; it is a
    // StatusNotifierItem with the title as its label where a watcher runs, the tray icon elsewhere.
    tidepool::AppDelegate delegate({
        .makeStatusItem =
            [&delegate, &session] {
                return std::make_unique<tidepool::DesktopStatusItem>(
                    [&delegate] { return tidepool::statusToolTipText(delegate.model()); }, session);
            },
        .session = session,
    });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    // Nothing on screen for good: fail, so that Restart=on-failure starts it in a working session.
    const tidepool::UnseenItemTimeout unseen([&delegate] { delegate.exitWithFailure(); }, session);
    return app.exec();
}
