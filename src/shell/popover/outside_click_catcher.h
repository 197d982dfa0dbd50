// Clear windows around the popover that take a click outside it, where no focus change says so.
#pragma once

#include <QRect>

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace tidepool {

// Four unmanaged, see-through windows that cover a screen but for the popover's rectangle. On
// GNOME under XWayland a click on the empty desktop changes no focus and reaches no X11 window,
// so a focus window never learns of it; GNOME Shell's own menus close on such a click and take
// it, and so does the popover with these. A press on one calls `pressed` and goes no further.
class OutsideClickCatcher {
public:
    explicit OutsideClickCatcher(std::function<void()> pressed);
    ~OutsideClickCatcher();
    OutsideClickCatcher(const OutsideClickCatcher&) = delete;
    OutsideClickCatcher& operator=(const OutsideClickCatcher&) = delete;

    // Covers `screen` but for `hole`, above the desktop's windows.
    void cover(const QRect& screen, const QRect& hole);
    void hide();

private:
    std::array<std::unique_ptr<QWidget>, 4> strips_;
};

} // namespace tidepool
