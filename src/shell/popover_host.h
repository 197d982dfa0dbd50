// The popover: a frameless popup under the status item that hosts the panel.
#pragma once

#include "shell/platform/session_facts.h"
#include "shell/status_item.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tidepool {

class ContentView;
class OutsideClickCatcher;
class StatsModel;

enum class PopoverWindowKind {
    // A grabbing Qt::Popup: closes on any click outside, with or without a window manager.
    grabbingPopup,
    // A frameless tool window that closes when it loses the focus, kept out of task bars and
    // pagers. Wayland refuses a grabbing popup that has no parent window, and the tray entry
    // gives the popover none; under XWayland an X11 grab sees no click on the compositor's own
    // surfaces (the desktop, the shell's bars), so a grabbing popup there never closes.
    focusWindow,
    // The same window, put in place by sway over its IPC: sway centres every floating X11 window
    // whatever position it asks for, and a window outside its control never gets the focus from
    // it (its X window manager takes back the focus such a window takes itself, so the window
    // would close as soon as it opens).
    swayPlacedFocusWindow,
};

// The popover's window kind for the session's platform plugin and desktop.
PopoverWindowKind popoverWindowKindFor(const SessionFacts& session);

// Whether a click outside the popover must be caught by windows of its own (see
// OutsideClickCatcher): on GNOME under XWayland, where a click on the empty desktop changes no
// focus.
bool catchesOutsideClicks(const SessionFacts& session);

// Whether the popover can have a translucent background: Wayland always composites; on X11 only
// a running compositing manager blends a window with what lies beneath (without one a
// translucent window shows black); elsewhere it is not known.
bool translucencyAllowed(const SessionFacts& session);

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
    // Tells sway where the window goes: at each of its openings from now on, and at once while it
    // is shown (sway centres it again when its size changes).
    void placeBySway(QPoint origin);

    SessionFacts session_;
    PopoverWindowKind kind_;
    std::optional<QPoint> swayRuleOrigin_;
    std::unique_ptr<OutsideClickCatcher> catcher_;
    ContentView* content_;
    ItemAnchor anchor_;
    std::function<void(StatusItemButton)> itemPress_;
};

} // namespace tidepool
