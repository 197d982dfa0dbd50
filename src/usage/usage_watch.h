// The one watch of everything a snapshot reads: every machine's transcripts and rate-limit cache,
// tidepool.conf, and the folders it lists that do not exist yet; and when a change refreshes.
#pragma once

#include "system/tree_watch.h"
#include "usage/load_usage.h"
#include "usage/tidepool_config.h"

#include <chrono>
#include <string>
#include <vector>

namespace tidepool {

// When the refresh for a change seen at `changeSeen` runs: at once when the last refresh began
// `gap` or longer before, otherwise `gap` after it. Changes seen until then join that refresh, so
// a stream of changes gives one refresh per gap, and none queue up.
std::chrono::steady_clock::time_point
refreshDueAt(std::chrono::steady_clock::time_point lastRefresh,
             std::chrono::steady_clock::time_point changeSeen,
             std::chrono::steady_clock::duration gap);

// Everything a usage watch watches.
struct WatchedUsage {
    std::vector<UsageRoot> roots;
    // tidepool.conf; none when empty.
    std::string configFile;
    // Folders that count once they exist, or that may go: the other machines' folders listed.
    std::vector<std::string> awaitedFolders;

    bool operator==(const WatchedUsage&) const = default;
};

// `sources`' roots, which `config` gave, the configuration file at `configFile` and the other
// machines' folders that `config` lists.
WatchedUsage watchedUsageFrom(const TidepoolConfig& config, const UsageSources& sources,
                              const std::string& configFile);

struct UsageChanges {
    // One for each root, in the order given: what changed in its transcripts.
    std::vector<TreeChanges> projects;
    // A rate-limit cache may have changed.
    bool caches = false;
    // tidepool.conf may have changed, a folder it lists appeared, or a root appeared, went or
    // was replaced: the roots may differ now.
    bool config = false;

    // Whether a snapshot may differ.
    bool usage() const;
};

class UsageWatch {
public:
    // Readable (for poll or a socket notifier) when events wait for changes(); −1 when inotify
    // could not be had, and then nothing is ever reported.
    int descriptor() const { return watch_.descriptor(); }

    // Watches, instead of what was watched before, every root's transcripts and cache, the
    // configuration file and the awaited folders. Whatever does not exist yet is watched for.
    void watch(const WatchedUsage& watched);

    // Reads the events waiting, without blocking.
    UsageChanges changes();

    // False once a folder of root `root`'s transcripts could not be watched: changes there are
    // seen only by walking the tree.
    bool complete(size_t root) const { return watch_.complete(root); }
    bool complete() const { return watch_.complete(); }

    // Each root's transcript folder, in the order watched.
    const std::vector<std::string>& folders() const { return folders_; }

private:
    TreeWatch watch_;
    std::vector<std::string> folders_;
    size_t caches_ = 0; // the watch's single files: the caches first, then the configuration
};

// Makes `usage` look at what the watch saw change, from its next load on: the watched folders
// are walked whole only when a change or an incomplete watch asks for it, or at the floor.
void followChanges(IncrementalUsage& usage, const UsageWatch& watch);
// Tells `usage` of `changes`, as changes() of `watch` gave them.
void noteChanges(IncrementalUsage& usage, const UsageWatch& watch, const UsageChanges& changes);

} // namespace tidepool
