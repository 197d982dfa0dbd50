// Tells, through inotify, what changed in folder trees and in single files: for each tree the
// files and folders that events named, so that a reader can look at those alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidepool {

// What the events read at one time said of one tree. Every path is the tree's root followed by
// the names on the way; a path named may no longer exist, or exist again, so a reader looks at
// each as it is now.
struct TreeChanges {
    // Look at the whole tree again: events were lost, or the root appeared or went.
    bool walk = false;
    // Entries with the extension that were made, written, removed, moved or changed in status.
    std::vector<std::string> files;
    // Folders to look at again with everything below them: made, moved in or out, removed, or
    // changed in status (made readable, for one).
    std::vector<std::string> folders;

    bool any() const { return walk || !files.empty() || !folders.empty(); }
};

struct WatchChanges {
    std::vector<TreeChanges> trees; // one for each root, in the order they were given
    std::vector<bool> files;        // one for each single file: whether it may have changed
    // A tree's root appeared, went or was moved away (or events were lost): a root given through
    // a link may lead to another folder now.
    bool roots = false;

    bool any() const;
};

class TreeWatch {
public:
    TreeWatch();
    ~TreeWatch();
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    // Readable (for poll or a socket notifier) when events wait for changes(); −1 when inotify
    // could not be had, and then nothing is ever reported.
    int descriptor() const { return fd_; }

    // Watches, instead of what was watched before, the files named *.`extension` in each of
    // `roots` and in every folder below it that is not hidden, as the transcript walk reads
    // them, and each of `files`, also when it is replaced by a rename. A root that does not
    // exist yet, or cannot be read yet, is watched for from its nearest existing parent.
    void watch(const std::vector<std::string>& roots, std::string_view extension,
               const std::vector<std::string>& files);

    // Reads the events waiting, without blocking, and watches the folders that appeared or
    // became readable.
    WatchChanges changes();

    // False once a folder of root `root`'s tree could not be watched for want of watches (the
    // system's limit reached, or no inotify at all): changes there go unseen, and the tree must
    // be walked at each refresh.
    bool complete(size_t root) const;
    // Whether every tree is complete.
    bool complete() const;

private:
    struct Watched {
        std::string path;
        std::vector<size_t> trees; // the roots whose trees hold this folder
        bool awaits = false;       // the nearest existing parent of a folder not watched yet
        bool holdsFiles = false;   // the folder of single files
    };
    // A folder to watch: a tree's root, or the folder of single files.
    struct Root {
        std::string path;
        bool tree = false;
        int wd = -1; // of the folder itself, once watched
        bool complete = true;
    };

    int addWatch(const std::string& path, uint32_t mask);
    // Watches `path` and every folder below it as part of root `root`'s tree; the watch of
    // `path`, or −1 when it could not be watched.
    int watchTreeFolder(const std::string& path, size_t root);
    // Watches the root's folder when it can, else awaits it from its nearest existing parent.
    // Whether the folder is watched now.
    bool settleRoot(size_t root);
    // Settles each folder not watched; what is watched now was unseen until now, so it counts
    // as changed.
    void settleRoots(WatchChanges& changes);
    // Marks everything that root `root` stands for as changed.
    void markChanged(size_t root, WatchChanges& changes) const;
    // Ends the watches of the folders at and below `path` in root `root`'s tree.
    void forgetTreeFolders(const std::string& path, size_t root);
    // Ends the watch unless it still has a use.
    void dropIfUnused(int wd);
    void handle(int wd, uint32_t mask, std::string_view name, WatchChanges& changes, bool& settle);

    int fd_ = -1;
    bool complete_ = true;
    std::string extension_;
    size_t trees_ = 0; // roots_ holds the trees first, then the folders of single files
    std::vector<Root> roots_;
    // Watched single files: their folders (as numbers in roots_) and names.
    std::vector<std::pair<size_t, std::string>> files_;
    std::unordered_map<int, Watched> watches_;
};

} // namespace tidepool
