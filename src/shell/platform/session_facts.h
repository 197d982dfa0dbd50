// What the program knows of the graphical session it runs in, read once at start.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tidepool {

// The facts every platform-dependent decision reads, gathered in one place so that no other file
// looks at the environment or asks the display server itself. A default value is a plain X11
// session with no compositor, no desktop named and no sway.
struct SessionFacts {
    // Qt's platform plugin: "xcb", "wayland", "offscreen"...
    QString platform;
    // WAYLAND_DISPLAY is set: a Wayland session, also when the program runs on its XWayland.
    bool waylandSession = false;
    // XDG_CURRENT_DESKTOP, a colon-separated list of names.
    QString currentDesktop;
    // SWAYSOCK: the socket of sway's IPC, empty outside sway.
    QString swaySocket;
    // The Wayland compositor's socket (waylandSocketPath), empty outside a Wayland session.
    QString waylandSocket;
    // WAYLAND_SOCKET: a connection to the compositor handed to this process by the one that
    // started it, taken over where Qt did not take it (Qt on X11), or -1.
    int waylandSocketDescriptor = -1;
    // On X11, a compositing manager runs (it owns _NET_WM_CM_S0).
    bool compositorRunning = false;
    // TIDEPOOL_FRAME_PATH: the crab's frame path to a tray host chosen by the user
    // (parseFramePath), in place of the desktop's.
    QString framePathOverride;
};

// Reads the facts of this process's session; call once, after the QApplication exists.
SessionFacts readSessionFacts();

// An environment variable's value, or nothing when it is unset; what the checks below read
// before the application connects to the display.
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;
std::optional<std::string> environmentVariable(const char* name);

// Where a Wayland client connects: WAYLAND_DISPLAY when it is an absolute path, else that name in
// XDG_RUNTIME_DIR; nothing when either is unset or empty, or the runtime folder is not absolute.
std::optional<std::string> waylandSocketPath(const EnvironmentLookup& variable);

// The one-line reason there is no session to connect to, or nothing when DISPLAY or
// WAYLAND_DISPLAY is set and not empty.
std::optional<std::string> missingGraphicalSession(const EnvironmentLookup& variable);

// The Qt platform plugin to ask for when the user named none in QT_QPA_PLATFORM: "xcb" in a
// Wayland session that also offers XWayland (WAYLAND_DISPLAY and DISPLAY both set), since a
// Wayland client can neither place its windows nor keep them out of task bars and docks, and an
// X11 client can.
std::optional<std::string> preferredPlatform(const EnvironmentLookup& variable);

} // namespace tidepool
