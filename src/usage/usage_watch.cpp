// Every root, the configuration file and the awaited folders, watched through one tree watch.
#include "usage/usage_watch.h"

#include "system/home_directory.h"
#include "usage/machine_folders.h"
#include "usage/tidepool_config.h"

#include <algorithm>
#include <map>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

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
    WatchedUsage watched{sources.roots,
                         configFile,
                         listedMachineFolders(config.machines.folders, homeDirectory()),
                         {}};
    // This machine's folder first, then the other machines'.
    for (size_t root = 0; root < sources.roots.size(); ++root) {
        watched.otherMachines.push_back(root > 0);
    }
    return watched;
}

UsageWatch::UsageWatch() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ >= 0 && watch_.descriptor() >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, watch_.descriptor(), &event);
    }
}

UsageWatch::~UsageWatch() {
    if (epoll_ >= 0) {
        close(epoll_);
    }
}

int UsageWatch::descriptor() const {
    if (watch_.descriptor() < 0) {
        return -1;
    }
    return epoll_ >= 0 ? epoll_ : watch_.descriptor();
}

void UsageWatch::watch(const WatchedUsage& watched, std::chrono::steady_clock::duration setUpWait) {
    // The away watches of the same folders stay, so that no event there is lost meanwhile, and
    // one still waiting on a mount is not joined by another.
    std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, Away> before;
    for (Away& away : away_) {
        auto key = std::make_pair(away.watch->roots(), away.watch->files());
        before.emplace(std::move(key), std::move(away));
    }
    away_.clear();
    std::vector<DetachedTreeWatch*> started;
    const auto awayWatch = [&](std::vector<std::string> roots, std::vector<std::string> files,
                               bool root) {
        for (size_t index = 0; index < away_.size(); ++index) {
            if (away_[index].watch->roots() == roots && away_[index].watch->files() == files) {
                return index;
            }
        }
        auto key = std::make_pair(std::move(roots), std::move(files));
        if (const auto found = before.find(key); found != before.end()) {
            away_.push_back(std::move(found->second));
            before.erase(found);
        } else {
            away_.push_back(
                {std::make_unique<DetachedTreeWatch>(key.first, "jsonl", key.second), root});
            started.push_back(away_.back().watch.get());
        }
        return away_.size() - 1;
    };

    std::vector<std::string> trees;
    std::vector<std::string> files;
    folders_.clear();
    places_.clear();
    for (size_t root = 0; root < watched.roots.size(); ++root) {
        const UsageRoot& usageRoot = watched.roots[root];
        folders_.push_back(usageRoot.projectsDir);
        if (root < watched.otherMachines.size() && watched.otherMachines[root]) {
            places_.push_back(
                {true, awayWatch({usageRoot.projectsDir}, {usageRoot.rateCache}, true)});
            continue;
        }
        places_.push_back({false, trees.size()});
        trees.push_back(usageRoot.projectsDir);
        files.push_back(usageRoot.rateCache);
    }
    caches_ = files.size();
    if (!watched.configFile.empty()) {
        files.push_back(watched.configFile);
    }
    // A folder is watched for as an entry of its parent, as a file is; its projects/ too, since
    // whether the folder counts (it may be a link to a folder read already) depends on it, also
    // while it does not count and nothing else of it is watched. The parent may be on a mount
    // too.
    for (const std::string& folder : watched.awaitedFolders) {
        awayWatch({}, {folder, folder + "/projects"}, false);
    }
    watch_.watch(trees, "jsonl", files);

    if (epoll_ >= 0) {
        for (const auto& [key, away] : before) {
            epoll_ctl(epoll_, EPOLL_CTL_DEL, away.watch->descriptor(), nullptr);
        }
        for (DetachedTreeWatch* away : started) {
            epoll_event event{};
            event.events = EPOLLIN;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, away->descriptor(), &event);
        }
    }
    const auto until = std::chrono::steady_clock::now() + setUpWait;
    for (DetachedTreeWatch* away : started) {
        away->setUpBy(until);
    }
}

UsageChanges UsageWatch::changes() {
    WatchChanges seen = watch_.changes();
    UsageChanges changes;
    changes.projects.resize(places_.size());
    std::vector<WatchChanges> taken;
    for (Away& away : away_) {
        taken.push_back(away.watch->take());
        if (!away.root && taken.back().any()) {
            changes.config = true;
        }
    }
    for (size_t root = 0; root < places_.size(); ++root) {
        const Place place = places_[root];
        if (!place.away) {
            changes.projects[root] = std::move(seen.trees[place.index]);
            continue;
        }
        WatchChanges& away = taken[place.index];
        changes.projects[root] = away.trees.front();
        changes.caches = changes.caches || away.files.front();
        changes.config = changes.config || away.roots;
    }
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

bool UsageWatch::complete(size_t root) const {
    if (root >= places_.size()) {
        return false;
    }
    const Place place = places_[root];
    return place.away ? away_[place.index].watch->complete(0) : watch_.complete(place.index);
}

bool UsageWatch::complete() const {
    return watch_.complete() && std::all_of(away_.begin(), away_.end(), [](const Away& away) {
               return !away.root || away.watch->complete(0);
           });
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
