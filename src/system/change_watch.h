// Tells, through inotify, when files that a refresh reads may have changed: the files of one
// extension anywhere in a folder tree (new folders watched as they appear) and single files.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tidepool {

// When the refresh for a change seen at `changeSeen` runs: at once when the last refresh began
// `gap` or longer before, otherwise `gap` after it. Changes seen until then join that refresh, so
// a stream of changes gives one refresh per gap, and none queue up.
std::chrono::steady_clock::time_point
refreshDueAt(std::chrono::steady_clock::time_point lastRefresh,
             std::chrono::steady_clock::time_point changeSeen,
             std::chrono::steady_clock::duration gap);

class ChangeWatch {
public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Readable (for poll or a socket notifier) when events wait for changed(); −1 when inotify
    // could not be had, and then nothing is ever reported.
    int descriptor() const { return fd_; }

    // Files named *.`extension` in `root` and in every folder below it that is not hidden, as
    // the transcript walk reads them. A root that does not exist yet is watched for from its
    // nearest existing parent.
    void watchTree(const std::string& root, std::string_view extension);
    // The file at `path`, also when it is replaced by a rename; watched through its folder.
    void watchFile(const std::string& path);

    // Reads the events waiting, without blocking, and watches folders that appeared. Whether
    // any of them may have changed a watched file.
    bool changed();

    // False once a folder could not be watched (the system's limit of watches reached, or no
    // inotify at all): changes there go unseen, and a periodic refresh must cover them.
    bool complete() const { return complete_; }

private:
    struct Watched {
        std::string path;
        bool tree = false;    // a folder of the tree: its new sub-folders are watched too
        bool pending = false; // a parent watched until the tree's root appears
    };

    void watchFolder(const std::string& path, bool tree, bool pending);
    void watchFoldersBelow(const std::string& path);
    void watchRootOrParent();

    int fd_ = -1;
    bool complete_ = true;
    std::string root_;
    std::string extension_;
    // Watched single files: their folders and names.
    std::vector<std::pair<std::string, std::string>> files_;
    std::unordered_map<int, Watched> watches_;
};

} // namespace tidepool
