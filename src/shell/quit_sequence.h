// Quitting: stop the crab, stop the per-user agent off the main thread, then terminate.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidepool {

// The label that the per-user agent or service is named after.
inline constexpr std::string_view AGENT_LABEL = "com.reefcount.menubar.kelp";

struct ServiceCommand {
    std::string executable;
    std::vector<std::string> arguments;
};

// "/bin/launchctl" "unload" "<home>/Library/LaunchAgents/com.reefcount.menubar.kelp.plist".
ServiceCommand launchAgentUnloadCommand(std::string_view home);
// "/usr/bin/systemctl" "--user" "stop" "--no-block" "com.reefcount.menubar.kelp.service".
ServiceCommand userServiceStopCommand();
// Whether `procSelfCgroup`, the text of /proc/self/cgroup, puts the process in the systemd unit
// `unit`: the last component of its systemd cgroup path (the cgroup v2 line "0::<path>", or the
// v1 "name=systemd" hierarchy's line) is exactly the unit's name.
bool cgroupIsUnit(std::string_view procSelfCgroup, std::string_view unit);
// What quitting runs on this platform: the launch agent's unload on macOS; elsewhere the user
// unit's stop, and only when `procSelfCgroup` shows that this process runs as that unit, since
// stopping a unit that did not start it would not end it and could end another instance.
std::optional<ServiceCommand> agentStopCommand(std::string_view home,
                                               std::string_view procSelfCgroup);

// How long quitting waits for the command before it terminates anyway.
inline constexpr std::chrono::milliseconds QUIT_COMMAND_BOUND{5000};

// What the shell provides to the sequence. Both are called on the main thread.
class QuitHost {
public:
    virtual void stopCrabAnimation() = 0;
    virtual void terminate() = 0;

protected:
    ~QuitHost() = default;
};

// The host must outlive this object; once this object is gone, a command that ends no longer
// terminates anything.
class QuitSequence : public QObject {
public:
    // What a quit runs, asked at each quit; nothing when it returns no command.
    using Command = std::function<std::optional<ServiceCommand>()>;

    // An empty `command` stands for agentStopCommand of the home directory and of
    // /proc/self/cgroup at the time of each quit.
    explicit QuitSequence(QuitHost& host, Command command = {},
                          std::chrono::milliseconds bound = QUIT_COMMAND_BOUND,
                          QObject* parent = nullptr);

    // Stops the crab, starts the command on a thread of its own, its output and errors sent to
    // /dev/null, and returns at once. The host terminates on the main thread when the command
    // has ended, could not start or was not needed, or once `bound` has passed without it
    // ending. Each call runs its own command; the first ending terminates, once.
    void quitApp();

private:
    void terminateOnce();

    QuitHost& host_;
    Command command_;
    std::chrono::milliseconds bound_;
    bool terminated_ = false;
};

} // namespace tidepool
