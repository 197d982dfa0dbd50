// The quit sequence and the service manager commands it runs.
#include "shell/quit_sequence.h"

#include "event_loop/background_task.h"
#include "event_loop/main_thread_job.h"
#include "system/child_process.h"
#include "system/home_directory.h"
#include "system/path.h"

#include <QPointer>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <utility>

namespace tidepool {

ServiceCommand launchAgentUnloadCommand(std::string_view home) {
    const std::string plist = "Library/LaunchAgents/" + std::string(AGENT_LABEL) + ".plist";
    return {"/bin/launchctl", {"unload", appendPath(home, plist)}};
}

// With --no-block systemctl returns once the stop is queued. agentStopCommand picks this command
// only when the program runs inside that very unit, so waiting for the stop would mean waiting for
// its own end.
ServiceCommand userServiceStopCommand() {
    return {"/usr/bin/systemctl",
            {"--user", "stop", "--no-block", std::string(AGENT_LABEL) + ".service"}};
}

// An empty `unit` gives false at once; otherwise it would match any path that ends in a slash.
bool cgroupIsUnit(std::string_view procSelfCgroup, std::string_view unit) {
    std::string_view rest = procSelfCgroup;
    while (!rest.empty() && !unit.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // A last line without a newline leaves `rest` empty, which ends the loop after that line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // "hierarchy:controllers:path"; the path itself may hold colons.
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view hierarchy = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        // The unified hierarchy writes "0::/path", and the older layout has a line whose
        // controllers field is "name=systemd"; lines of other controllers are passed over.
        const bool systemdPath =
            (hierarchy == "0" && controllers.empty()) || controllers == "name=systemd";
        const size_t slash = path.rfind('/');
        // Only the last path component is compared, and as a whole: "0::/app.slice/x.service"
        // matches "x.service", but a group nested below that unit does not.
        if (systemdPath && slash != std::string_view::npos && path.substr(slash + 1) == unit) {
            return true;
        }
    }
    return false;
}

std::optional<ServiceCommand> agentStopCommand([[maybe_unused]] std::string_view home,
                                               [[maybe_unused]] std::string_view procSelfCgroup) {
#ifdef __APPLE__
    return launchAgentUnloadCommand(home);
#else
    // A program started outside the unit, from a terminal for instance, gets no command, and
    // quitApp then ends it directly.
    if (!cgroupIsUnit(procSelfCgroup, std::string(AGENT_LABEL) + ".service")) {
        return std::nullopt;
    }
    return userServiceStopCommand();
#endif
}

namespace {

// If the file can't be opened the text is empty, which cgroupIsUnit answers with false.
std::string ownCgroupText() {
    std::ifstream file("/proc/self/cgroup");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

QuitSequence::QuitSequence(QuitHost& host, Command command, std::chrono::milliseconds bound,
                           QObject* parent)
    : QObject(parent), host_(host), command_(std::move(command)), bound_(bound) {
    if (!command_) {
        // The home directory and cgroup are read when the command is asked for, at each quitApp,
        // not at construction.
        command_ = [] { return agentStopCommand(homeDirectory(), ownCgroupText()); };
    }
}

void QuitSequence::quitApp() {
    host_.stopCrabAnimation();
    // From any thread: the end on a later turn of the main thread, unless the sequence is gone.
    const auto terminateLater = [sequence = QPointer<QuitSequence>(this)] {
        runOnMainThread([sequence] {
            if (sequence) {
                sequence->terminateOnce();
            }
        });
    };
    const std::optional<ServiceCommand> command = command_();
    if (!command) {
        terminateLater();
        return;
    }
    // A service manager that does not answer must not keep the program from ending.
    QTimer::singleShot(bound_, Qt::PreciseTimer, this, &QuitSequence::terminateOnce);
    // Its messages ("Failed to stop …") would land on the terminal that started the program.
    startDetachedThread([command = *command, terminateLater] {
        // Waiting blocks, hence the separate thread. It holds copies and the guarded pointer
        // rather than `this`, so it may outlive the sequence.
        ChildProcess child(command.executable, command.arguments, ChildOutput::discard);
        child.launch();
        child.waitUntilExit();
        terminateLater();
    });
}

// Both the timer and the finished command lead here, as does a repeated quitApp; the first to
// arrive ends the program. The flag is set before terminate() so that a call made from within it
// does nothing.
void QuitSequence::terminateOnce() {
    if (!terminated_) {
        terminated_ = true;
        host_.terminate();
    }
}

} // namespace tidepool
