// tidepool-statusline --install and --uninstall: the settings file read, kept and replaced.
#pragma once

#include "system/instant.h"

#include <cstdio>
#include <functional>
#include <string>

namespace tidepool {

enum class SetupAction { install, uninstall };

// Edits the settings file at `settingsPath` (through a symbolic link: the file it names) so that
// its status line runs `program`, or no longer does. Before a change the old file is kept
// beside it as "<name>.bak-<YYYYMMDD>-<HHMMSS>" (local time of `now`, "-1", "-2", … appended
// when taken); the new one replaces it in one step with the old file's mode. A missing file is
// created (mode 0600, its folder 0700) on install. Just before the replacement the file is read
// again: when another program wrote it since, the edit is redone on what it wrote, a few times,
// so that no other write is lost. What was done goes to `out`, a refusal or failure to `err`.
// Returns the exit status: 0, or 1 when the file was refused, could not be read or written, or
// kept changing, and then it is as the last writer left it. `beforeReplacement`, when set, runs
// right before that second read (tests use it to write the file in between).
int setUpStatusLine(SetupAction action, const std::string& settingsPath, const std::string& program,
                    Instant now, std::FILE* out, std::FILE* err,
                    const std::function<void()>& beforeReplacement = {});

// The absolute path of the running program, or empty when the system does not tell.
std::string runningProgram();

} // namespace tidepool
