// Resolves the configured folders of other machines into the distinct folders to read.
#include "usage/machine_folders.h"

#include "system/home_directory.h"
#include "usage/settings.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace tidepool {

namespace {

std::optional<std::string> expanded(const std::string& entry, std::string_view home) {
    if (entry.starts_with('/')) {
        return entry;
    }
    if ((entry == "~" || entry.starts_with("~/")) && home.starts_with('/')) {
        return std::string(home) + entry.substr(1);
    }
    return std::nullopt;
}

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "this machine";
    }
    return name;
}

} // namespace

std::vector<MachineFolder> machineFoldersFrom(const std::vector<std::string>& configured,
                                              std::string_view home,
                                              const std::string& ownClaudeDir) {
    std::vector<MachineFolder> folders;
    const std::optional<std::string> own = resolved(ownClaudeDir);
    for (const std::string& entry : configured) {
        const std::optional<std::string> path = expanded(entry, home);
        const std::optional<std::string> real = path ? resolved(*path) : std::nullopt;
        if (!real || real == own) {
            continue;
        }
        const bool listedBefore = std::any_of(folders.begin(), folders.end(),
                                              [&](const auto& f) { return f.folder == *real; });
        if (!listedBefore) {
            folders.push_back({lastComponent(*path), *real});
        }
    }
    return folders;
}

std::vector<MachineFolder> countedMachineFolders(const std::vector<std::string>& configured) {
    std::vector<MachineFolder> folders{{hostName(), claudeDir()}};
    for (MachineFolder& other : machineFoldersFrom(configured, homeDirectory(), claudeDir())) {
        folders.push_back(std::move(other));
    }
    return folders;
}

} // namespace tidepool
