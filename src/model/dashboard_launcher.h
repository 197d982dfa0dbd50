// Starting the companion dashboard script with the python3 interpreter found in PATH.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// The interpreter the dashboard runs with, looked up in PATH.
inline constexpr std::string_view DASHBOARD_INTERPRETER = "python3";

// `home` joined with "shoalkit/reefcount.py"; the disk is not consulted.
std::string dashboardScriptPath(std::string_view home);

// The script the package installs for a program in `<prefix>/bin`:
// `<prefix>/share/tidepool/reefcount.py`; the disk is not consulted.
std::string packagedDashboardScriptPath(std::string_view programDirectory);

// The user's own script under `home` when it is a file, else `packagedScript` when that is a
// file, else the user's path (whose launch then fails quietly, as any failed launch does).
std::string dashboardScriptToRun(std::string_view home, const std::string& packagedScript);

// Runs `interpreter` (a name without "/" is looked up in PATH) with `scriptPath` as its only
// argument and waits for it. Blocks for as long as the dashboard runs; failures end it quietly.
void runDashboard(const std::string& interpreter, const std::string& scriptPath);

// runDashboard on a detached thread of its own; returns at once.
void launchDashboard(std::string interpreter, std::string scriptPath);

// Launches dashboardScriptToRun for the home and for the script packaged beside this program
// with DASHBOARD_INTERPRETER; returns at once.
void openDashboard();

} // namespace tidepool
