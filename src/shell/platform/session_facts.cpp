// Reading the session's facts: the environment and the display server, once.
#include "shell/platform/session_facts.h"

#include "shell/platform/x11.h"

#include <QGuiApplication>

#include <cstdlib>
#include <fcntl.h>

namespace tidepool {
namespace {

// An empty value counts as unset here, so DISPLAY="" names no display to the checks below.
bool isSet(const EnvironmentLookup& variable, const char* name) {
    const std::optional<std::string> value = variable(name);
    return value && !value->empty();
}

// WAYLAND_SOCKET's connection, as libwayland takes it: the variable cleared, so that no program
// started from here takes it too, and the descriptor closed on exec. Qt on Wayland took it before.
int takeWaylandSocket() {
    const QByteArray value = qgetenv("WAYLAND_SOCKET");
    if (value.isEmpty()) {
        return -1;
    }
    // Cleared before the value is parsed, so that a malformed one is not inherited by child
    // processes either; `value` is already a copy.
    unsetenv("WAYLAND_SOCKET");
    bool ok = false;
    const int descriptor = value.toInt(&ok);
    // F_GETFD doubles as a check that the descriptor is open: "7" with descriptor 7 open gives its
    // flags, while "abc", "-3" or a closed number ends as -1. The flags read are kept when
    // FD_CLOEXEC is added.
    const int flags = ok && descriptor >= 0 ? fcntl(descriptor, F_GETFD) : -1;
    if (flags < 0 || fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) {
        return -1;
    }
    return descriptor;
}

} // namespace

// A second call would find WAYLAND_SOCKET cleared and report -1. The descriptor in the result is a
// plain int that closes nothing by itself: whoever receives the facts has to pass it to an owner.
SessionFacts readSessionFacts() {
    SessionFacts facts;
    facts.platform = QGuiApplication::platformName();
    // Under XWayland the session's own WAYLAND_DISPLAY stays in the environment.
    facts.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    facts.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    facts.swaySocket = qEnvironmentVariable("SWAYSOCK");
    if (const auto socket = waylandSocketPath(environmentVariable)) {
        facts.waylandSocket = QString::fromStdString(*socket);
    }
    facts.waylandSocketDescriptor = takeWaylandSocket();
    facts.framePathOverride = qEnvironmentVariable("TIDEPOOL_FRAME_PATH");
    // The platform test comes first, so the X server is asked only when Qt itself runs on X11.
    facts.compositorRunning = facts.platform == QLatin1String("xcb") && x11::compositorRunning();
    return facts;
}

// Keeps unset (nothing) apart from empty (an empty string); callers that treat both alike test for
// it themselves. The copy stays valid when the environment changes later.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> waylandSocketPath(const EnvironmentLookup& variable) {
    const std::optional<std::string> display = variable("WAYLAND_DISPLAY");
    if (!display || display->empty()) {
        return std::nullopt;
    }
    if (display->front() == '/') {
        return display;
    }
    // Needed only for a relative name: "wayland-1" with "/run/user/1000" gives
    // "/run/user/1000/wayland-1", while "/tmp/wl" was returned above without reading this
    // variable.
    const std::optional<std::string> runtime = variable("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || runtime->front() != '/') {
        return std::nullopt;
    }
    return *runtime + "/" + *display;
}

std::optional<std::string> missingGraphicalSession(const EnvironmentLookup& variable) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (isSet(variable, name)) {
            return std::nullopt;
        }
    }
    return "tidepool: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

std::optional<std::string> preferredPlatform(const EnvironmentLookup& variable) {
    // An empty QT_QPA_PLATFORM does not count as the user's choice. With WAYLAND_DISPLAY
    // "wayland-0" and DISPLAY ":0" the result is "xcb"; with either one missing, Qt is left to
    // choose.
    if (isSet(variable, "QT_QPA_PLATFORM") || !isSet(variable, "WAYLAND_DISPLAY") ||
        !isSet(variable, "DISPLAY")) {
        return std::nullopt;
    }
    return "xcb";
}

} // namespace tidepool
