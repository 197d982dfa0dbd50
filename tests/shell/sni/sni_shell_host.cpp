// The shell with the desktop status item, for the session tests: the real delegate, model and
// panel, with only the command run at quit replaced by the program named on the command line.
#include "shell/app_delegate.h"
#include "shell/sni/unseen_item_timeout.h"
#include "shell/tray/desktop_status_item.h"
#include "shell/tray/status_tool_tip.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sni_shell_host STOP-COMMAND\n", stderr);
        return 2;
    }
    const std::string stopCommand = argv[1];
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidepool"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The status item is made at launch, when the delegate and its model exist.
    const tidepool::SessionFacts session = tidepool::readSessionFacts();
    tidepool::AppDelegate delegate({
        .makeStatusItem =
            [&delegate, &session] {
                return std::make_unique<tidepool::DesktopStatusItem>(
                    [&delegate] { return tidepool::statusToolTipText(delegate.model()); }, session);
            },
        .quitCommand =
            [stopCommand] {
                return tidepool::ServiceCommand{stopCommand,
                                                tidepool::userServiceStopCommand().arguments};
            },
        .session = session,
    });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    // Nothing on screen for good: fail, so that Restart=on-failure starts it in a working session.
    const tidepool::UnseenItemTimeout unseen([&delegate] { delegate.exitWithFailure(); }, session);
    return app.exec();
}
