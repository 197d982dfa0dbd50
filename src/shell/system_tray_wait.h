// Waiting at start for a tray host to show the status item in.
#pragma once

#include <chrono>

namespace tidepool {

// Whether a system tray turned up within `timeout`: desktops often start their tray host at
// the same moment as the programs that use it.
bool waitForSystemTray(std::chrono::milliseconds timeout);

} // namespace tidepool
