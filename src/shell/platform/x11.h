// What Tidepool asks of and tells the X server directly, where Qt has no API for it.
#pragma once

#include <QWindow>

#include <chrono>
#include <optional>

namespace tidepool::x11 {

// Whether a compositing manager runs on the application's X11 display; false on any other
// platform.
bool compositorRunning();

// Keeps the shown `window` out of task bars and pagers. Qt writes the window's _NET_WM_STATE
// itself when it maps it, and a window manager drops the state when the window is hidden, so call
// this after each show. Does nothing off X11.
void keepOutOfTaskbars(WId window);

// The time since the X server last saw input, from its screen saver extension; nothing off X11
// or where the server lacks the extension.
std::optional<std::chrono::milliseconds> idleTime();

// Waits until the X server has handled every request sent so far, so that what follows over
// another channel comes after them. Does nothing off X11.
void sync();

} // namespace tidepool::x11
