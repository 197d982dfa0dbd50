// The quit sequence and the service manager commands it runs.
#include "shell/quit_sequence.h"

#include "system/child_process.h"
#include "system/event_loop/background_task.h"
#include "system/event_loop/main_thread_job.h"
#include "system/home_directory.h"
#include "system/path.h"

#include <QPointer>

#include <utility>

namespace tidepool {

ServiceCommand launchAgentUnloadCommand(std::string_view home) {
    const std::string plist = "Library/LaunchAgents/" + std::string(AGENT_LABEL) + ".plist";
    return {"/bin/launchctl", {"unload", appendPath(home, plist)}};
}

ServiceCommand userServiceStopCommand() {
    return {"/usr/bin/systemctl",
            {"--user", "stop", "--no-block", std::string(AGENT_LABEL) + ".service"}};
}

ServiceCommand agentStopCommand([[maybe_unused]] std::string_view home) {
#ifdef __APPLE__
    return launchAgentUnloadCommand(home);
#else
    return userServiceStopCommand();
#endif
}

QuitSequence::QuitSequence(QuitHost& host, QObject* parent)
    : QuitSequence(
          host, [] { return agentStopCommand(homeDirectory()); }, parent) {}

QuitSequence::QuitSequence(QuitHost& host, std::function<ServiceCommand()> command, QObject* parent)
    : QObject(parent), host_(host), command_(std::move(command)) {}

void QuitSequence::quitApp() {
    host_.stopCrabAnimation();
    startDetachedThread([command = command_(), sequence = QPointer<QuitSequence>(this)] {
        ChildProcess child(command.executable, command.arguments);
        child.launch();
        child.waitUntilExit();
        runOnMainThread([sequence] {
            if (sequence) {
                sequence->terminateOnce();
            }
        });
    });
}

void QuitSequence::terminateOnce() {
    if (!terminated_) {
        terminated_ = true;
        host_.terminate();
    }
}

} // namespace tidepool
