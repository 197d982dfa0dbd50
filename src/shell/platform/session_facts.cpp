// Reading the session's facts: the environment and the display server, once.
#include "shell/platform/session_facts.h"

#include "shell/platform/x11.h"

#include <QGuiApplication>

#include <cstdlib>

namespace tidepool {
namespace {

bool isSet(const EnvironmentLookup& variable, const char* name) {
    const std::optional<std::string> value = variable(name);
    return value && !value->empty();
}

} // namespace

SessionFacts readSessionFacts() {
    SessionFacts facts;
    facts.platform = QGuiApplication::platformName();
    // Under XWayland the session's own WAYLAND_DISPLAY stays in the environment.
    facts.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    facts.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    facts.swaySocket = qEnvironmentVariable("SWAYSOCK");
    facts.compositorRunning = facts.platform == QLatin1String("xcb") && x11::compositorRunning();
    return facts;
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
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
    if (isSet(variable, "QT_QPA_PLATFORM") || !isSet(variable, "WAYLAND_DISPLAY") ||
        !isSet(variable, "DISPLAY")) {
        return std::nullopt;
    }
    return "xcb";
}

} // namespace tidepool
