// Resolves the configured folders of other machines into the distinct folders to read.
#include "usage/machine_folders.h"

#include "system/detached_result.h"
#include "system/home_directory.h"
#include "system/path.h"
#include "usage/claude_paths.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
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

// A lookup through a mount that stopped answering blocks in realpath() for as long as the mount
// stays so: a resolution still running after this long is taken as not known.
constexpr std::chrono::seconds RESOLVE_TIME_BOUND{1};

// A path with links resolved, or nothing when it does not exist; not known while the resolution
// runs on.
struct Resolution {
    bool known = true;
    std::optional<std::string> path;
};

using PendingResolution = DetachedResult<std::optional<std::string>>;

Resolution resolved(const std::string& path) {
    // Never destroyed, so that a caller still resolving at exit cannot outlive them.
    static auto* inFlightLock = new std::mutex;
    // One realpath() on a thread of its own, shared by every caller asking while it runs: a
    // stuck mount holds one thread per path, however often the path is asked for.
    static auto* inFlight = new std::map<std::string, PendingResolution>;
    std::optional<PendingResolution> pending;
    {
        const std::lock_guard hold(*inFlightLock);
        if (const auto found = inFlight->find(path); found != inFlight->end()) {
            pending = found->second;
        }
    }
    // Started outside the lock: where no thread can be had, it runs here and may block. A caller
    // that finds one running waits for it no more: a stuck mount holds each caller once only.
    const bool started = !pending;
    if (started) {
        PendingResolution resolution = PendingResolution::start([path](const CancelToken&) {
            char buffer[PATH_MAX];
            return realpath(path.c_str(), buffer) != nullptr ? std::optional<std::string>(buffer)
                                                             : std::nullopt;
        });
        const std::lock_guard hold(*inFlightLock);
        const auto [slot, inserted] = inFlight->try_emplace(path, resolution);
        pending = inserted ? resolution : slot->second;
    }
    if (!pending->arrivedBy(std::chrono::steady_clock::now() +
                            (started ? RESOLVE_TIME_BOUND : std::chrono::seconds(0)))) {
        return {false, std::nullopt};
    }
    const std::lock_guard hold(*inFlightLock);
    if (const auto found = inFlight->find(path);
        found != inFlight->end() && found->second == *pending) {
        inFlight->erase(found);
    }
    return {true, pending->value()};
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
    // A folder whose resolution is not known (a stuck mount) counts under the path given, so
    // that its reads can be left out and said to be.
    std::vector<std::optional<std::string>> taken;
    const auto take = [&](const std::string& folder) {
        taken.push_back(resolved(folder).path.value_or(folder));
        taken.push_back(resolved(appendPath(folder, "projects")).path);
    };
    take(ownClaudeDir);
    for (const std::string& entry : configured) {
        const std::optional<std::string> path = expanded(entry, home);
        const Resolution resolution = path ? resolved(*path) : Resolution{};
        const std::optional<std::string> real = resolution.known ? resolution.path : path;
        if (!real) {
            continue;
        }
        const std::optional<std::string> projects =
            resolution.known ? resolved(appendPath(*real, "projects")).path : std::nullopt;
        const bool readBefore = std::any_of(taken.begin(), taken.end(), [&](const auto& place) {
            return place && (place == real || place == projects);
        });
        if (!readBefore) {
            folders.push_back({lastComponent(*path), *real});
            if (resolution.known) {
                take(*real);
            } else {
                taken.push_back(*real);
            }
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
    if (!path) {
        return std::nullopt;
    }
    // Through a mount that stopped answering, the path as given.
    const Resolution resolution = resolved(*path);
    return resolution.known ? resolution.path : path;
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
