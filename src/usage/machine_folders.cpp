// Resolves the configured folders of other machines into the distinct folders to read.
#include "usage/machine_folders.h"

#include "system/home_directory.h"
#include "system/path.h"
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
    // The folders read so far, and their transcript trees: a machine folder whose projects/ is a
    // link to a tree read already would count that tree twice.
    std::vector<std::optional<std::string>> taken;
    const auto take = [&](const std::string& folder) {
        taken.push_back(resolved(folder));
        taken.push_back(resolved(appendPath(folder, "projects")));
    };
    take(ownClaudeDir);
    for (const std::string& entry : configured) {
        const std::optional<std::string> path = expanded(entry, home);
        const std::optional<std::string> real = path ? resolved(*path) : std::nullopt;
        if (!real) {
            continue;
        }
        const std::optional<std::string> projects = resolved(appendPath(*real, "projects"));
        const bool readBefore = std::any_of(taken.begin(), taken.end(), [&](const auto& place) {
            return place && (place == real || place == projects);
        });
        if (!readBefore) {
            folders.push_back({lastComponent(*path), *real});
            take(*real);
        }
    }
    return folders;
}

std::vector<std::string> listedMachineFolders(const std::vector<std::string>& configured,
                                              std::string_view home) {
    std::vector<std::string> listed;
    for (const std::string& entry : configured) {
        if (std::optional<std::string> path = expanded(entry, home)) {
            listed.push_back(std::move(*path));
        }
    }
    return listed;
}

std::optional<std::string> configuredFolder(const std::string& entry, std::string_view home) {
    const std::optional<std::string> path = expanded(entry, home);
    return path ? resolved(*path) : std::nullopt;
}

std::vector<MachineFolder> countedMachineFolders(const std::string& ownFolder,
                                                 const std::vector<std::string>& configured) {
    std::vector<MachineFolder> folders{{hostName(), ownFolder}};
    for (MachineFolder& other : machineFoldersFrom(configured, homeDirectory(), ownFolder)) {
        folders.push_back(std::move(other));
    }
    return folders;
}

std::vector<MachineFolder> countedMachineFolders(const std::vector<std::string>& configured) {
    return countedMachineFolders(claudeDir(), configured);
}

} // namespace tidepool
