// Every root, the configuration file and the awaited folders, watched through one tree watch.
#include "usage/usage_watch.h"

#include "system/home_directory.h"
#include "usage/machine_folders.h"
#include "usage/tidepool_config.h"

#include <algorithm>

namespace tidepool {

std::chrono::steady_clock::time_point
refreshDueAt(std::chrono::steady_clock::time_point lastRefresh,
             std::chrono::steady_clock::time_point changeSeen,
             std::chrono::steady_clock::duration gap) {
    return std::max(changeSeen, lastRefresh + gap);
}

bool UsageChanges::usage() const {
    return caches || std::any_of(projects.begin(), projects.end(),
                                 [](const TreeChanges& tree) { return tree.any(); });
}

WatchedUsage watchedUsageFrom(const TidepoolConfig& config, const UsageSources& sources,
                              const std::string& configFile) {
    return {sources.roots, configFile,
            listedMachineFolders(config.machines.folders, homeDirectory())};
}

void UsageWatch::watch(const WatchedUsage& watched) {
    std::vector<std::string> trees;
    std::vector<std::string> files;
    folders_.clear();
    for (const UsageRoot& root : watched.roots) {
        folders_.push_back(root.projectsDir);
        trees.push_back(root.projectsDir);
        files.push_back(root.rateCache);
    }
    caches_ = files.size();
    if (!watched.configFile.empty()) {
        files.push_back(watched.configFile);
    }
    // A folder is watched for as an entry of its parent, as a file is; its projects/ too, since
    // whether the folder counts (it may be a link to a folder read already) depends on it, also
    // while it does not count and nothing else of it is watched.
    for (const std::string& folder : watched.awaitedFolders) {
        files.push_back(folder);
        files.push_back(folder + "/projects");
    }
    watch_.watch(trees, "jsonl", files);
}

UsageChanges UsageWatch::changes() {
    WatchChanges seen = watch_.changes();
    UsageChanges changes;
    changes.projects = std::move(seen.trees);
    for (size_t file = 0; file < seen.files.size(); ++file) {
        if (seen.files[file]) {
            (file < caches_ ? changes.caches : changes.config) = true;
        }
    }
    // A root that appeared, went or was replaced may be another machine's folder now (a link to
    // it), or no longer: which folders count is decided again, as for a new configuration.
    changes.config = changes.config || seen.roots;
    return changes;
}

void followChanges(IncrementalUsage& usage, const UsageWatch& watch) {
    usage.watching(watch.folders());
}

void noteChanges(IncrementalUsage& usage, const UsageWatch& watch, const UsageChanges& changes) {
    for (size_t root = 0; root < changes.projects.size() && root < watch.folders().size(); ++root) {
        TreeChanges seen = changes.projects[root];
        seen.walk = seen.walk || !watch.complete(root);
        usage.noteChanges(watch.folders()[root], seen);
    }
}

} // namespace tidepool
