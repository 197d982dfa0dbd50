// Waiting at start for a tray host to show the status item in, and looking for an XEmbed tray.
#pragma once

#include "shell/platform/session_facts.h"

#include <chrono>

namespace tidepool {

// Whether a system tray turned up within `timeout`: desktops often start their tray host at
// the same moment as the programs that use it.
bool waitForSystemTray(std::chrono::milliseconds timeout);

// Whether an XEmbed system tray runs on the X11 display; false on any other platform.
bool xembedTrayAvailable(const SessionFacts& session);

} // namespace tidepool
