// The graphical session check on the environment.
#include "shell/graphical_session.h"

namespace tidepool {
namespace {

// Both checks read variables only through the lookup they are given and share one rule: a variable
// set to an empty string counts as unset. The first decides whether the program can start at all,
// the second which Qt platform to ask for.
bool isSet(const std::function<std::optional<std::string>(const char*)>& variable,
           const char* name) {
    const std::optional<std::string> value = variable(name);
    return value && !value->empty();
}

} // namespace

std::optional<std::string>
missingGraphicalSession(const std::function<std::optional<std::string>(const char*)>& variable) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (isSet(variable, name)) {
            return std::nullopt;
        }
    }
    return "tidepool: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

std::optional<std::string>
preferredPlatform(const std::function<std::optional<std::string>(const char*)>& variable) {
    // Nothing leaves the choice to the user's setting or to Qt. WAYLAND_DISPLAY=wayland-0 with
    // DISPLAY=:0 gives "xcb"; either one alone gives nothing.
    if (isSet(variable, "QT_QPA_PLATFORM") || !isSet(variable, "WAYLAND_DISPLAY") ||
        !isSet(variable, "DISPLAY")) {
        return std::nullopt;
    }
    return "xcb";
}

} // namespace tidepool
