// Starting the companion dashboard script with the python3 interpreter the system reports.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// The tool that names the interpreter; it is run with the single argument "python3".
inline constexpr std::string_view INTERPRETER_LOOKUP = "/usr/bin/which";

// `home` joined with "shoalkit/reefcount.py"; the disk is not consulted.
std::string dashboardScriptPath(std::string_view home);

// The script the package installs for a program in `<prefix>/bin`:
// `<prefix>/share/tidepool/reefcount.py`; the disk is not consulted.
std::string packagedDashboardScriptPath(std::string_view programDirectory);

// The user's own script under `home` when it is a file, else `packagedScript` when that is a
// file, else the user's path (whose launch then fails quietly, as any failed launch does).
std::string dashboardScriptToRun(std::string_view home, const std::string& packagedScript);

// The lookup's standard output, decoded as UTF-8 and trimmed of white space and line breaks;
// "/usr/bin/python3" when the bytes are not valid UTF-8. Empty output gives an empty path.
std::string interpreterPathFromLookupOutput(std::string_view bytes);

// Runs the lookup, waits for it, then runs the interpreter with `scriptPath` as its only argument
// and waits for that too. Blocks for as long as the dashboard runs; failures end it quietly.
void runDashboard(const std::string& lookupExecutable, const std::string& scriptPath);

// runDashboard on a detached thread of its own; returns at once.
void launchDashboard(std::string lookupExecutable, std::string scriptPath);

} // namespace tidepool
