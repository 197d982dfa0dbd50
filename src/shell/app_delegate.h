// The application delegate: owns the model, the status item, the popover and the crab's timer.
#pragma once

#include "model/stats_model.h"
#include "shell/crab_state.h"
#include "shell/quit_sequence.h"
#include "shell/status_item.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QMessageBox;

namespace tidepool {

class PopoverHost;
class RepeatingTimer;
class StatusSubscription;

// What the delegate gets from the platform around it; tests put stand-ins in their place.
struct ShellServices {
    // Creates the status item at the end of launch.
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    // The model's load; loadUsage() when empty.
    StatsModel::Loader loader;
    // The command run at quit; the per-user agent's stop command when empty.
    std::function<ServiceCommand()> quitCommand;
    // Ends the application; QCoreApplication::quit() when empty.
    std::function<void()> terminate;
};

class AppDelegate : public QObject, private QuitHost {
public:
    // Creates the model, which starts its first load at once.
    explicit AppDelegate(ShellServices services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the status item, the popover and the model subscription, then starts the relaxed
    // crab. Call once, from the running event loop's first turn or just before it.
    void applicationDidFinishLaunching();
    // Stops the crab, stops the per-user agent in the background, then terminates.
    void quitApp();

    const StatsModel& model() const { return model_; }
    StatusItem* statusItem() const { return statusItem_.get(); }
    PopoverHost* popover() const { return popover_.get(); }
    QMessageBox* aboutDialog() const;

private:
    void updateCrabAnimation();
    void startAnim(CrabState state);
    void handleClick(StatusItemButton button);
    void togglePopover();
    void showContextMenu();
    void showAbout();
    void handleStatusChange();
    void stepFrame(const SpriteFrames& frames);
    void showFrame(const SpritePattern& pattern);

    void stopCrabAnimation() override;
    void terminate() override;

    ShellServices services_;
    StatsModel model_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<PopoverHost> popover_;
    StatusSubscription* subscription_ = nullptr;
    RepeatingTimer* animTimer_ = nullptr;
    int64_t frameIdx_ = 0;
    CrabState currentState_ = CrabState::relaxed;
    QuitSequence quitSequence_;
    QPointer<QMessageBox> about_;
};

} // namespace tidepool
