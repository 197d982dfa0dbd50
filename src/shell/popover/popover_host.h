// The popover: a frameless popup under the status item that hosts the panel.
#pragma once

#include "shell/platform/popover_rules.h"
#include "shell/platform/session_facts.h"
#include "shell/status_item.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tidepool {

class ContentView;
class OutsideClickCatcher;
class StatsModel;

// A Qt::Popup window, so it closes on a click outside it or on Escape, with or without a window
// manager; on Wayland a frameless window that closes when it loses the focus. Its width is the
// panel's 290 and its height follows the panel's content.
class PopoverHost : public QWidget {
public:
    // `model` is not owned and must outlive the popover.
    PopoverHost(StatsModel* model, const SessionFacts& session, QWidget* parent = nullptr);
    ~PopoverHost() override;

    void setQuitAction(std::function<void()> quit);
    // What a press on the status item does when it closes the popover and should go on to the
    // item (a right click opening the menu); called on a later turn, once the popover is closed.
    void setItemPressAction(std::function<void(StatusItemButton)> press);

    bool isShown() const;
    // Shows the popover next to `anchor` (see popoverOrigin) and gives it the keyboard.
    void showAndActivate(const ItemAnchor& anchor);

    ContentView* content() const { return content_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void coverOutside();
    // Takes the keyboard and then the pointer for the grabbing popup, and asks again shortly while
    // another program holds either: Qt asks once, as the popup shows, and a shell whose menu
    // entry opened the panel may not have let go yet, which would leave the panel deaf to clicks
    // outside it and to Escape.
    void takeGrabs();
    // Tells sway where the window goes: at each of its openings from now on, and at once while it
    // is shown (sway centres it again when its size changes).
    void placeBySway(QPoint origin);

    SessionFacts session_;
    PopoverWindowKind kind_;
    std::optional<QPoint> swayRuleOrigin_;
    std::unique_ptr<OutsideClickCatcher> catcher_;
    QTimer grabRetry_;
    ContentView* content_;
    ItemAnchor anchor_;
    std::function<void(StatusItemButton)> itemPress_;
};

} // namespace tidepool
