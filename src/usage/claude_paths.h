// Claude Code's folder and the files Tidepool reads in it.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// Claude Code's folder: `configDir` ($CLAUDE_CONFIG_DIR) when it is a non-empty absolute path,
// otherwise `home`/.claude. A null `configDir` stands for an unset variable.
std::string claudeDirFor(const char* configDir, std::string_view home);

// Resolved from the environment and the home directory on first use, then fixed for the process.
const std::string& claudeDir();
const std::string& rateCache();
const std::string& claudeSettings();

} // namespace tidepool
