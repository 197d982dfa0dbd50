#include "usage/settings.h"

#include "system/home_directory.h"
#include "system/path.h"

namespace tidepool {

const std::string& CLAUDE_DIR() {
    static const std::string path = appendPath(homeDirectory(), ".claude");
    return path;
}

const std::string& PROJECTS_DIR() {
    static const std::string path = appendPath(CLAUDE_DIR(), "projects");
    return path;
}

const std::string& RATE_CACHE() {
    static const std::string path = appendPath(CLAUDE_DIR(), "rate-limits-cache.json");
    return path;
}

const std::unordered_map<std::string, std::string>& SHORT_NAMES() {
    static const std::unordered_map<std::string, std::string> table = {
        {"claude-sonnet-4-6", "sonnet-4-6"},        {"claude-opus-4-6", "opus-4-6"},
        {"claude-haiku-4-5-20251001", "haiku-4-5"}, {"claude-sonnet-4-5-20250929", "sonnet-4-5"},
        {"claude-opus-4-5-20251101", "opus-4-5"},   {"claude-opus-4-1-20250805", "opus-4-1"},
    };
    return table;
}

std::optional<std::string> shortName(std::string_view modelId) {
    const auto& table = SHORT_NAMES();
    const auto found = table.find(std::string(modelId));
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace tidepool
