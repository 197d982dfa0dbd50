// Quitting: stop the crab, stop the per-user agent off the main thread, then terminate.
#pragma once

#include <QObject>

#include <functional>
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
// The form for this platform: the launch agent on macOS, the systemd user unit elsewhere.
ServiceCommand agentStopCommand(std::string_view home);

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
    // The command is agentStopCommand of the home directory at the time of each quit.
    explicit QuitSequence(QuitHost& host, QObject* parent = nullptr);
    QuitSequence(QuitHost& host, std::function<ServiceCommand()> command,
                 QObject* parent = nullptr);

    // Stops the crab, starts the command on a thread of its own and returns at once; when the
    // command has ended, or could not start, the host terminates on the main thread. Each call
    // runs its own command; the first to end terminates, once.
    void quitApp();

private:
    void terminateOnce();

    QuitHost& host_;
    std::function<ServiceCommand()> command_;
    bool terminated_ = false;
};

} // namespace tidepool
