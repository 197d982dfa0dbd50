// The one watch of everything a snapshot reads: every machine's transcripts and rate-limit cache,
// tidepool.conf, and the folders it lists that do not exist yet; and when a change refreshes.
#pragma once

#include "system/detached_tree_watch.h"
#include "system/tree_watch.h"
#include "usage/load_usage.h"
#include "usage/tidepool_config.h"

#include <chrono>
#include <memory>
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

// How long setting up a watch waits for the watches of other machines' folders, each set up on a
// thread of its own: one on a mount that stopped answering is left to its thread, and its folder
// is walked at each refresh until the watch is set up.
constexpr std::chrono::seconds WATCH_SETUP_BOUND{1};

// Everything a usage watch watches.
struct WatchedUsage {
    std::vector<UsageRoot> roots;
    // tidepool.conf; none when empty.
    std::string configFile;
    // Folders that count once they exist, or that may go: the other machines' folders listed.
    std::vector<std::string> awaitedFolders;
    // One for each root: whether it is another machine's folder. A root without one is this
    // machine's.
    std::vector<bool> otherMachines;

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

// This machine's folders and the configuration are watched on the calling thread; each other
// machine's folder, and each awaited folder, on a thread of its own (DetachedTreeWatch), so that
// no folder on a mount that stopped answering can hold up the caller, its figures or its exit.
class UsageWatch {
public:
    UsageWatch();
    ~UsageWatch();
    UsageWatch(const UsageWatch&) = delete;
    UsageWatch& operator=(const UsageWatch&) = delete;

    // Readable (for poll or a socket notifier) when events wait for changes(); −1 when inotify
    // could not be had, and then nothing is ever reported.
    int descriptor() const;

    // Watches, instead of what was watched before, every root's transcripts and cache, the
    // configuration file and the awaited folders. Whatever does not exist yet is watched for.
    // Waits for the new watches of other machines' folders at most `setUpWait`; one set up later
    // reports its tree to walk and its files as changed once it is.
    void watch(const WatchedUsage& watched,
               std::chrono::steady_clock::duration setUpWait = WATCH_SETUP_BOUND);

    // Reads the events waiting, without blocking.
    UsageChanges changes();

    // False once a folder of root `root`'s transcripts could not be watched: changes there are
    // seen only by walking the tree.
    bool complete(size_t root) const;
    bool complete() const;

    // Each root's transcript folder, in the order watched.
    const std::vector<std::string>& folders() const { return folders_; }

private:
    // Where a root is watched: in watch_'s trees, or in the away watch of that number.
    struct Place {
        bool away = false;
        size_t index = 0;
    };
    // A watch on a thread of its own: of one root (its tree and its cache), or of an awaited
    // folder.
    struct Away {
        std::unique_ptr<DetachedTreeWatch> watch;
        bool root = false;
    };

    TreeWatch watch_; // this machine's roots, their caches and the configuration
    std::vector<std::string> folders_;
    std::vector<Place> places_; // one for each root
    size_t caches_ = 0;         // watch_'s single files: the caches first, then the configuration
    std::vector<Away> away_;
    int epoll_ = -1; // watch_'s descriptor and those of the away watches
};

// Makes `usage` look at what the watch saw change, from its next load on: the watched folders
// are walked whole only when a change or an incomplete watch asks for it, or at the floor.
void followChanges(IncrementalUsage& usage, const UsageWatch& watch);
// Tells `usage` of `changes`, as changes() of `watch` gave them.
void noteChanges(IncrementalUsage& usage, const UsageWatch& watch, const UsageChanges& changes);

} // namespace tidepool
