// The inotify watches of folder trees and of single files, kept up as folders come and go.
#include "system/tree_watch.h"

#include "system/directory_walk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

constexpr uint32_t TREE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A folder on the way may appear, move in, or become readable.
constexpr uint32_t PARENT_EVENTS =
    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// How often settling a root looks again at folders that appeared while it looked. Past that, a
// folder made and removed over and over is left to the events its parent's watch still raises.
constexpr int SETTLE_LOOKS = 8;

std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

bool WatchChanges::any() const {
    return std::any_of(trees.begin(), trees.end(), [](const auto& tree) { return tree.any(); }) ||
           std::find(files.begin(), files.end(), true) != files.end();
}

TreeWatch::TreeWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    complete_ = fd_ >= 0;
}

TreeWatch::~TreeWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool TreeWatch::complete(size_t root) const {
    return fd_ >= 0 && root < trees_ && roots_[root].complete;
}

bool TreeWatch::complete() const {
    return complete_;
}

int TreeWatch::addWatch(const std::string& path, uint32_t mask) {
    if (fd_ < 0) {
        return -1;
    }
    // Added to what the folder is watched for already, whatever the folder is watched for.
    const int wd = inotify_add_watch(fd_, path.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
    if (wd >= 0) {
        watches_[wd].path = path;
    }
    return wd;
}

int TreeWatch::watchTreeFolder(const std::string& path, size_t root) {
    int top = -1;
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const int wd = addWatch(folder, TREE_EVENTS);
        if (wd < 0) {
            // A folder gone or unreadable is passed over, as the walk passes over it; its
            // parent's watch tells when it becomes readable.
            if (errno == ENOSPC || errno == ENOMEM) {
                roots_[root].complete = false;
                complete_ = false;
            }
            continue;
        }
        if (folder == path) {
            top = wd;
        }
        std::vector<size_t>& trees = watches_[wd].trees;
        if (std::find(trees.begin(), trees.end(), root) == trees.end()) {
            trees.push_back(root);
        }
        const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = dirFd < 0 ? nullptr : fdopendir(dirFd);
        if (dir == nullptr) {
            if (dirFd >= 0) {
                close(dirFd);
            }
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() == '.') {
                continue;
            }
            bool subfolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                subfolder = fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(status.st_mode);
            }
            if (subfolder) {
                pending.push_back(folder + "/" + std::string(name));
            }
        }
        closedir(dir);
    }
    return top;
}

bool TreeWatch::settleRoot(size_t root) {
    Root& settling = roots_[root];
    if (settling.wd >= 0) {
        return true;
    }
    // A folder on the way made after it was looked for and before its parent's watch began
    // raises no event there: once the parent is watched, the way is looked at again.
    for (int look = 0; look < SETTLE_LOOKS; ++look) {
        bool missing = !isFolder(settling.path);
        if (!missing) {
            const int wd = settling.tree ? watchTreeFolder(settling.path, root)
                                         : addWatch(settling.path, TREE_EVENTS);
            if (wd >= 0) {
                settling.wd = wd;
                if (!settling.tree) {
                    watches_[wd].holdsFiles = true;
                }
                return true;
            }
        }
        // Awaited from the nearest parent that can be watched, which tells when a folder on the
        // way appears or becomes readable.
        bool appeared = false;
        std::string below = settling.path;
        for (std::string parent = parentOf(below);; below = parent, parent = parentOf(parent)) {
            const bool found = isFolder(parent);
            if (found) {
                const int wd = addWatch(parent, PARENT_EVENTS);
                if (wd >= 0) {
                    watches_[wd].awaits = true;
                    appeared = missing && isFolder(below);
                    break;
                }
            }
            if (parent == "/" || parent == ".") {
                return false;
            }
            missing = !found;
        }
        if (!appeared) {
            return false;
        }
    }
    return false;
}

void TreeWatch::markChanged(size_t root, WatchChanges& changes) const {
    if (roots_[root].tree) {
        changes.trees[root].walk = true;
        changes.roots = true;
        return;
    }
    for (size_t file = 0; file < files_.size(); ++file) {
        if (files_[file].first == root) {
            changes.files[file] = true;
        }
    }
}

void TreeWatch::settleRoots(WatchChanges& changes) {
    std::vector<int> awaiting;
    for (auto& [wd, watched] : watches_) {
        if (watched.awaits) {
            awaiting.push_back(wd);
            watched.awaits = false;
        }
    }
    for (size_t root = 0; root < roots_.size(); ++root) {
        if (roots_[root].wd < 0 && settleRoot(root)) {
            markChanged(root, changes);
        }
    }
    for (const int wd : awaiting) {
        dropIfUnused(wd);
    }
}

void TreeWatch::dropIfUnused(int wd) {
    const auto found = watches_.find(wd);
    if (found == watches_.end() || found->second.awaits || found->second.holdsFiles ||
        !found->second.trees.empty()) {
        return;
    }
    inotify_rm_watch(fd_, wd);
    watches_.erase(found);
}

void TreeWatch::forgetTreeFolders(const std::string& path, size_t root) {
    std::vector<int> released;
    for (auto& [wd, watched] : watches_) {
        if (isAtOrBelow(watched.path, path) && std::erase(watched.trees, root) > 0) {
            released.push_back(wd);
        }
    }
    for (const int wd : released) {
        if (roots_[root].wd == wd) {
            roots_[root].wd = -1;
        }
        dropIfUnused(wd);
    }
}

void TreeWatch::watch(const std::vector<std::string>& roots, std::string_view extension,
                      const std::vector<std::string>& files) {
    // The watches stay while they are given their uses again, so that no event of a folder
    // still watched is lost meanwhile; those left without a use end.
    for (auto& [wd, watched] : watches_) {
        watched.trees.clear();
        watched.awaits = false;
        watched.holdsFiles = false;
    }
    roots_.clear();
    files_.clear();
    complete_ = fd_ >= 0;
    extension_ = std::string(extension);
    for (const std::string& root : roots) {
        roots_.push_back({withoutTrailingSlashes(root), true});
    }
    trees_ = roots_.size();
    for (const std::string& named : files) {
        const std::string file = withoutTrailingSlashes(named);
        const std::string folder = parentOf(file);
        size_t index = trees_;
        while (index < roots_.size() && roots_[index].path != folder) {
            ++index;
        }
        if (index == roots_.size()) {
            roots_.push_back({folder, false});
        }
        files_.emplace_back(index, file.substr(file.find_last_of('/') + 1));
    }
    WatchChanges ignored{std::vector<TreeChanges>(trees_), std::vector<bool>(files_.size()), false};
    settleRoots(ignored);
    std::vector<int> unused;
    for (const auto& [wd, watched] : watches_) {
        unused.push_back(wd);
    }
    for (const int wd : unused) {
        dropIfUnused(wd);
    }
}

void TreeWatch::handle(int wd, uint32_t mask, std::string_view name, WatchChanges& changes,
                       bool& settle) {
    const auto found = watches_.find(wd);
    if (found == watches_.end()) {
        return;
    }
    if (mask & IN_IGNORED) {
        // The folder went (or its file system): what it held is gone, and what was awaited
        // through it is awaited from further up.
        watches_.erase(found);
        for (size_t root = 0; root < roots_.size(); ++root) {
            if (roots_[root].wd == wd) {
                roots_[root].wd = -1;
                markChanged(root, changes);
            }
        }
        settle = true;
        return;
    }
    const Watched watched = found->second;
    if (!name.empty() && (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0) {
        // A root's own name in its folder: the root was made, removed or replaced. A root reached
        // through a link is watched where the link leads, and that watch sees nothing of it.
        for (size_t root = 0; root < trees_; ++root) {
            const std::string& path = roots_[root].path;
            if (parentOf(path) == watched.path && path.substr(path.find_last_of('/') + 1) == name) {
                forgetTreeFolders(path, root);
                roots_[root].wd = -1;
                markChanged(root, changes);
                settle = true;
            }
        }
    }
    if (watched.holdsFiles && !name.empty()) {
        for (size_t file = 0; file < files_.size(); ++file) {
            if (roots_[files_[file].first].path == watched.path && name == files_[file].second) {
                changes.files[file] = true;
            }
        }
    }
    if (watched.awaits && (mask & PARENT_EVENTS) != 0) {
        settle = true;
    }
    if (name.empty() && (mask & IN_MOVE_SELF)) {
        // A watched folder renamed away keeps its watch under its old name: a root's is ended,
        // and the root awaited again. Other folders of a tree are ended by their parent's event.
        for (size_t root = 0; root < roots_.size(); ++root) {
            if (roots_[root].wd == wd) {
                if (roots_[root].tree) {
                    forgetTreeFolders(roots_[root].path, root);
                } else {
                    watches_[wd].holdsFiles = false;
                    dropIfUnused(wd);
                }
                roots_[root].wd = -1;
                markChanged(root, changes);
                settle = true;
            }
        }
        return;
    }
    for (const size_t root : watched.trees) {
        TreeChanges& tree = changes.trees[root];
        if (name.empty()) {
            // The root's own status changed: it may have become readable or unreadable.
            if (wd == roots_[root].wd && (mask & IN_ATTRIB)) {
                tree.walk = true;
                watchTreeFolder(roots_[root].path, root);
            }
            continue;
        }
        if (name.front() == '.') {
            continue;
        }
        std::string path = watched.path + "/" + std::string(name);
        if (mask & IN_ISDIR) {
            if (mask & (IN_DELETE | IN_MOVED_FROM)) {
                forgetTreeFolders(path, root);
            }
            if (mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) {
                watchTreeFolder(path, root);
            }
            if (tree.folders.empty() || tree.folders.back() != path) {
                tree.folders.push_back(std::move(path));
            }
        } else if (pathExtension(name) == extension_ &&
                   (tree.files.empty() || tree.files.back() != path)) {
            tree.files.push_back(std::move(path));
        }
    }
}

WatchChanges TreeWatch::changes() {
    WatchChanges changes{std::vector<TreeChanges>(trees_), std::vector<bool>(files_.size()), false};
    if (fd_ < 0) {
        return changes;
    }
    bool settle = false;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const std::string_view name(
                buffer.data() + at + sizeof event,
                event.len > 0 ? std::strlen(buffer.data() + at + sizeof event) : 0);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost, folders made meanwhile among them: everything is looked at
                // again, and the trees watched again.
                for (size_t root = 0; root < roots_.size(); ++root) {
                    markChanged(root, changes);
                    if (roots_[root].tree && roots_[root].wd >= 0) {
                        watchTreeFolder(roots_[root].path, root);
                    }
                }
                settle = true;
                continue;
            }
            handle(event.wd, event.mask, name, changes, settle);
        }
    }
    if (settle) {
        settleRoots(changes);
    }
    return changes;
}

} // namespace tidepool
