// The popover's content: the panel bound to the program's StatsModel.
#pragma once

#include "panel/panel_state.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace tidepool {

class PanelView;
class StatsModel;

// The model's snapshot and loading flag, with the update line and the projections taken now. With
// two accounts or more, the figures are those of the account named `selected` where the model
// has it, otherwise the shown account's, and every account has a row.
PanelState panelStateOf(const StatsModel& model, const std::optional<std::string>& selected = {});

class ContentView : public QWidget {
    Q_OBJECT
public:
    // `model` is not owned and must outlive the view.
    explicit ContentView(StatsModel* model, QWidget* parent = nullptr);

    // What the quit button does; without one, the button does nothing.
    void setQuitAction(std::function<void()> quit);

    PanelView* panel() const { return panel_; }
    // Sets the panel from the model if an announcement came while the view was off screen.
    // Whoever shows the view calls it first, so that the view's size and figures are current
    // before it is placed and drawn.
    void rebuildIfStale();

protected:
    // Each showing asks the model for fresh values. The material is translucent when the
    // host window has a translucent background (which a host sets where a compositor runs).
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    StatsModel* model_;
    PanelView* panel_;
    std::function<void()> quit_;
    // The account whose row was clicked last; none follows the model's shown account.
    std::optional<std::string> selectedAccount_;
    bool rebuildPending_ = false;
    // An announcement came while the view was off screen, where the rebuild waits: the tray
    // gets one on every appended line, and the panel is closed nearly all the time.
    bool stale_ = false;
};

} // namespace tidepool
