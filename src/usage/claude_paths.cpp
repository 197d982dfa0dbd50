// The Claude folder's paths, resolved once.
#include "usage/claude_paths.h"

#include "system/home_directory.h"
#include "system/path.h"

#include <cstdlib>

namespace tidepool {

std::string claudeDirFor(const char* configDir, std::string_view home) {
    // A relative value would name a different folder for each reader's working directory.
    if (configDir == nullptr || configDir[0] != '/') {
        return appendPath(home, ".claude");
    }
    std::string path(configDir);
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

} // namespace tidepool
