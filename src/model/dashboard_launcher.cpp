// The dashboard launch: interpreter lookup through a pipe, then the script, both without a shell.
#include "model/dashboard_launcher.h"

#include "system/child_process.h"
#include "system/event_loop/background_task.h"
#include "system/json_document.h"
#include "system/path.h"
#include "system/text_trim.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tidepool {

std::string dashboardScriptPath(std::string_view home) {
    return appendPath(home, "shoalkit/reefcount.py");
}

std::string packagedDashboardScriptPath(std::string_view programDirectory) {
    const std::filesystem::path prefix = std::filesystem::path(programDirectory).parent_path();
    return (prefix / "share/tidepool/reefcount.py").string();
}

std::string dashboardScriptToRun(std::string_view home, const std::string& packagedScript) {
    std::string own = dashboardScriptPath(home);
    std::error_code error;
    if (std::filesystem::is_regular_file(own, error) ||
        !std::filesystem::is_regular_file(packagedScript, error)) {
        return own;
    }
    return packagedScript;
}

std::string interpreterPathFromLookupOutput(std::string_view bytes) {
    if (!isValidUtf8(bytes.data(), bytes.size())) {
        return "/usr/bin/python3";
    }
    return std::string(trimWhitespaceAndNewlines(bytes));
}

void runDashboard(const std::string& lookupExecutable, const std::string& scriptPath) {
    ChildProcess lookup(lookupExecutable, {"python3"}, ChildOutput::Pipe);
    lookup.launch();
    lookup.waitUntilExit();
    const std::string interpreter = interpreterPathFromLookupOutput(lookup.readOutputToEnd());

    ChildProcess dashboard(interpreter, {scriptPath});
    dashboard.launch();
    dashboard.waitUntilExit();
}

void launchDashboard(std::string lookupExecutable, std::string scriptPath) {
    startDetachedThread(
        [lookupExecutable = std::move(lookupExecutable), scriptPath = std::move(scriptPath)] {
            runDashboard(lookupExecutable, scriptPath);
        });
}

} // namespace tidepool
