// The Claude folder's paths, resolved once, and the table of short model names.
#include "usage/settings.h"

#include "system/home_directory.h"
#include "system/path.h"

#include <cstdlib>

namespace tidepool {

// Each path getter keeps its result in a function-local static, so the first call does the work
// and later changes to the environment go unnoticed. rateCache() and claudeSettings() build on
// claudeDir(), whose first call hands the variable and the home directory to claudeDirFor().
// shortName() works apart from them, over a constant table.
std::string claudeDirFor(const char* configDir, std::string_view home) {
    // A relative value would name a different folder for each reader's working directory.
    if (configDir == nullptr || configDir[0] != '/') {
        return appendPath(home, ".claude");
    }
    std::string path(configDir);
    // The size test keeps the first slash: "/data/claude//" becomes "/data/claude", and "/" stays
    // "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

const std::string& claudeDir() {
    static const std::string path = claudeDirFor(std::getenv("CLAUDE_CONFIG_DIR"), homeDirectory());
    return path;
}

const std::string& rateCache() {
    static const std::string path = appendPath(claudeDir(), "rate-limits-cache.json");
    return path;
}

const std::string& claudeSettings() {
    static const std::string path = appendPath(claudeDir(), "settings.json");
    return path;
}

const std::unordered_map<std::string, std::string>& shortNames() {
    static const std::unordered_map<std::string, std::string> table = {
        {"claude-sonnet-4-6", "sonnet-4-6"},        {"claude-opus-4-6", "opus-4-6"},
        {"claude-haiku-4-5-20251001", "haiku-4-5"}, {"claude-sonnet-4-5-20250929", "sonnet-4-5"},
        {"claude-opus-4-5-20251101", "opus-4-5"},   {"claude-opus-4-1-20250805", "opus-4-1"},
    };
    return table;
}

std::optional<std::string> shortName(std::string_view modelId) {
    const auto& table = shortNames();
    // The map has no lookup by string_view, so the view is copied into a temporary key.
    const auto found = table.find(std::string(modelId));
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace tidepool
