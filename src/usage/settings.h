// Compiled-in settings: token budgets, the refresh period, the windows' lengths, file locations and
// short model names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tidepool {

constexpr double LIMIT_5H = 44000000.0;
constexpr double LIMIT_7D = 220000000.0;
constexpr double REFRESH_SEC = 300.0;

// The lengths of the two usage windows.
constexpr std::chrono::hours WINDOW_5H_LENGTH{5};
constexpr std::chrono::hours WINDOW_7D_LENGTH{168};

// Claude Code's folder: `configDir` ($CLAUDE_CONFIG_DIR) when it is a non-empty absolute path,
// otherwise `home`/.claude. A null `configDir` stands for an unset variable.
std::string claudeDirFor(const char* configDir, std::string_view home);

// Resolved from the environment and the home directory on first use, then fixed for the process.
const std::string& claudeDir();
const std::string& rateCache();
const std::string& claudeSettings();

// Full model identifier → display name; matched whole and case-sensitively.
const std::unordered_map<std::string, std::string>& shortNames();

// The short name of `modelId`, or absent when the table has none.
std::optional<std::string> shortName(std::string_view modelId);

} // namespace tidepool
