// The dashboard launch: the interpreter from PATH running the script, without a shell.
#include "model/dashboard_launcher.h"

#include "event_loop/background_task.h"
#include "system/child_process.h"
#include "system/home_directory.h"
#include "system/path.h"

#include <QCoreApplication>

#include <filesystem>
#include <system_error>
#include <utility>

namespace tidepool {

std::string dashboardScriptPath(std::string_view home) {
    return appendPath(home, "shoalkit/reefcount.py");
}

std::string packagedDashboardScriptPath(std::string_view programDirectory) {
    // parent_path drops the last component: "/usr/bin" becomes "/usr". A trailing slash would
    // count as that component, so the directory must come without one.
    const std::filesystem::path prefix = std::filesystem::path(programDirectory).parent_path();
    return (prefix / "share/tidepool/reefcount.py").string();
}

std::string dashboardScriptToRun(std::string_view home, const std::string& packagedScript) {
    std::string own = dashboardScriptPath(home);
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as no file instead of
    // throwing.
    if (std::filesystem::is_regular_file(own, error) ||
        !std::filesystem::is_regular_file(packagedScript, error)) {
        return own;
    }
    return packagedScript;
}

void runDashboard(const std::string& interpreter, const std::string& scriptPath) {
    ChildProcess dashboard(interpreter, {scriptPath}, {.searchPath = true});
    dashboard.launch();
    dashboard.waitUntilExit();
}

void launchDashboard(std::string interpreter, std::string scriptPath) {
    // The thread outlives this call, so it owns both strings.
    startDetachedThread([interpreter = std::move(interpreter), scriptPath = std::move(scriptPath)] {
        runDashboard(interpreter, scriptPath);
    });
}

void openDashboard() {
    // The application is asked here, on the caller's thread, because the detached thread must not
    // touch it and may still run after it has gone.
    const std::string packaged =
        packagedDashboardScriptPath(QCoreApplication::applicationDirPath().toStdString());
    launchDashboard(std::string(DASHBOARD_INTERPRETER),
                    dashboardScriptToRun(homeDirectory(), packaged));
}

} // namespace tidepool
