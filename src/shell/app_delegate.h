// The application delegate: owns the model, the status item, the popover, the crab and the usage
// alerts.
#pragma once

#include "model/stats_model.h"
#include "shell/alerts/alert_crossings.h"
#include "shell/alerts/alert_notifier.h"
#include "shell/crab/crab.h"
#include "shell/platform/screen_lock.h"
#include "shell/platform/session_facts.h"
#include "shell/platform/session_idle.h"
#include "shell/quit_sequence.h"
#include "shell/status_item.h"
#include "usage/tidepool_config.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;

namespace tidepool {

class PopoverHost;

// What the delegate gets from the platform around it; tests put stand-ins in their place.
struct ShellServices {
    // Creates the status item at the end of launch.
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    // The model's load; when empty, the model's own, which follows tidepool.conf and the files
    // it names.
    StatsModel::Loader loader = {};
    // The command run at quit, if any; when empty, the per-user agent's stop command where this
    // process runs as that agent.
    QuitSequence::Command quitCommand = {};
    // Ends the application; QCoreApplication::quit() when empty.
    std::function<void()> terminate = {};
    // Shows usage alerts, given the action that opens the panel; desktop notifications when
    // empty.
    std::function<std::unique_ptr<AlertNotifier>(std::function<void()> openPanel)>
        makeAlertNotifier = {};
    // With a loader, tidepool.conf as it stands at launch; read from the user's configuration
    // file at construction when absent. Without one, the model reads the file itself.
    std::optional<TidepoolConfig> config = {};
    // Ends the application with the given exit status; QCoreApplication::exit() when empty.
    std::function<void(int status)> exit = {};
    // The session the popover opens in.
    SessionFacts session = {};
    // Whether the screen is locked, made at launch; the session's screen saver or logind when
    // empty.
    std::function<std::unique_ptr<ScreenLock>()> makeScreenLock = {};
    // How long the user has given no input, made at launch; the session's idle monitor when
    // empty.
    std::function<std::unique_ptr<SessionIdle>()> makeSessionIdle = {};
};

class AppDelegate : public QObject, private QuitHost {
public:
    // Creates the model, which starts its first load at once.
    explicit AppDelegate(ShellServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the status item and the popover, follows the model's published snapshots, then
    // starts the relaxed crab. Call once, from the running event loop's first turn or just
    // before it.
    void applicationDidFinishLaunching();
    // Stops the crab, stops the per-user agent in the background, then terminates.
    void quitApp();
    // Stops the crab and ends the application with status 1 at once, leaving the per-user agent
    // alone, so that a service manager that restarts it on failure does.
    void exitWithFailure();

    const StatsModel& model() const { return model_; }
    StatsModel& model() { return model_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    PopoverHost* popover() const { return popover_.get(); }
    QMessageBox* aboutDialog() const;

protected:
    // Tells the status item when the popover shows and hides, however it closes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleClick(StatusItemButton button);
    void togglePopover();
    void showPopover();
    void checkAlerts();
    // Makes the notifier when alerts are on and there is none, and drops it when they are off.
    void applyAlertSwitch();
    // Applies the configuration the model put in force: alerts and the crab.
    void applyConfig();
    void showContextMenu();
    void runCommand(MenuCommand command);
    void showAbout();
    // Sets the title, the crab's mood and the alerts from the snapshot the model published.
    void handleSnapshot();

    void stopCrabAnimation() override;
    void terminate() override;

    ShellServices services_;
    StatsModel model_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<PopoverHost> popover_;
    std::unique_ptr<Crab> crab_;
    QuitSequence quitSequence_;
    QPointer<QMessageBox> about_;
    // The [alerts] part in force, kept to tell a change of it from others.
    TidepoolConfig::Alerts alerts_;
    std::map<std::string, AlertState> alertStates_; // by account name
    std::unique_ptr<AlertNotifier> alertNotifier_;
};

} // namespace tidepool
