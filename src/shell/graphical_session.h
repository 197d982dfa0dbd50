// Whether the environment names a graphical session to show the tray entry in.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tidepool {

// The one-line reason there is no session to connect to, or nothing when DISPLAY or
// WAYLAND_DISPLAY is set and not empty. `variable` returns an environment variable's value, or
// nothing when it is unset.
std::optional<std::string>
missingGraphicalSession(const std::function<std::optional<std::string>(const char*)>& variable);

// The Qt platform plugin to ask for when the user named none in QT_QPA_PLATFORM: "xcb" in a
// Wayland session that also offers XWayland (WAYLAND_DISPLAY and DISPLAY both set), since a
// Wayland client can neither place its windows nor keep them out of task bars and docks, and an
// X11 client can.
std::optional<std::string>
preferredPlatform(const std::function<std::optional<std::string>(const char*)>& variable);

} // namespace tidepool
