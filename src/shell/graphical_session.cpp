// The graphical session check on the environment.
#include "shell/graphical_session.h"

namespace tidepool {

std::optional<std::string>
missingGraphicalSession(const std::function<std::optional<std::string>(const char*)>& variable) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::optional<std::string> value = variable(name);
        if (value && !value->empty()) {
            return std::nullopt;
        }
    }
    return "tidepool: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

} // namespace tidepool
