// The inotify watches of a folder tree and of single files, kept up as folders come and go.
#include "system/change_watch.h"

#include "system/directory_walk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Reduces inotify events to one answer: whether a file of interest may have changed. Folders are
// watched, not files: watches_ maps each watch descriptor to a folder and its role, and changed()
// drains the queue, looks events up there and adds watches for folders that appear. While the root
// is missing, a parent that exists is watched as pending in its place. watchRootOrParent() chooses
// between the two, and runs again when the root may have appeared or gone, or when events were
// lost.
constexpr uint32_t TREE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t PARENT_EVENTS = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Repeated calls settle on "/" or ".", which
// ends the search in watchRootOrParent().
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string withoutTrailingSlashes(std::string path) {
    // Stops at one character so that "/" survives. With the slash left on, parentOf("/a/b/") would
    // return the folder itself.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::chrono::steady_clock::time_point
refreshDueAt(std::chrono::steady_clock::time_point lastRefresh,
             std::chrono::steady_clock::time_point changeSeen,
             std::chrono::steady_clock::duration gap) {
    // With a gap of 5 s and the last refresh at 10 s, a change at 12 s is due at 15 s, and one at
    // 20 s at once.
    return std::max(changeSeen, lastRefresh + gap);
}

ChangeWatch::ChangeWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    complete_ = fd_ >= 0;
}

ChangeWatch::~ChangeWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void ChangeWatch::watchFolder(const std::string& path, bool tree, bool pending) {
    if (fd_ < 0) {
        return;
    }
    // Added to what the folder is watched for already, by the file and the tree alike.
    const int wd = inotify_add_watch(
        fd_, path.c_str(), (pending ? PARENT_EVENTS : TREE_EVENTS) | IN_ONLYDIR | IN_MASK_ADD);
    if (wd < 0) {
        // A folder gone or unreadable is passed over, as the walk passes over it.
        if (errno == ENOSPC || errno == ENOMEM) {
            complete_ = false;
        }
        return;
    }
    // The kernel returns the same descriptor for a folder it watches already, so this may be an
    // existing entry. A folder once in the tree stays in it and is not marked pending.
    Watched& watched = watches_[wd];
    watched.path = path;
    watched.tree = watched.tree || tree;
    watched.pending = pending && !watched.tree;
}

// The folder given is not watched here, so callers watch it first. Each child is watched before it
// is read: a sub-folder made in between shows up in the listing, as an event, or both.
void ChangeWatch::watchFoldersBelow(const std::string& path) {
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) {
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() == '.') {
                continue;
            }
            const std::string child = folder + "/" + std::string(name);
            // Some file systems report no type, and only then is stat needed. An entry reported as
            // a symbolic link is not followed.
            if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolder(child))) {
                watchFolder(child, true, false);
                pending.push_back(child);
            }
        }
        closedir(dir);
    }
}

void ChangeWatch::watchRootOrParent() {
    if (isFolder(root_)) {
        watchFolder(root_, true, false);
        watchFoldersBelow(root_);
        // The parents watched while the root was missing are of no more use.
        for (auto watch = watches_.begin(); watch != watches_.end();) {
            // A pending folder that also holds a watched single file keeps its watch and only
            // loses the mark.
            const bool dropped = watch->second.pending && !watch->second.tree &&
                                 std::none_of(files_.begin(), files_.end(), [&](auto& file) {
                                     return file.first == watch->second.path;
                                 });
            watch->second.pending = false;
            if (dropped) {
                // The IN_IGNORED event that this causes finds no entry in changed() and is
                // skipped.
                inotify_rm_watch(fd_, watch->first);
                watch = watches_.erase(watch);
            } else {
                ++watch;
            }
        }
        return;
    }
    // Watches the nearest parent that exists, for the folders on the way to appear.
    for (std::string parent = parentOf(root_);; parent = parentOf(parent)) {
        if (isFolder(parent)) {
            // For a root /a/b/c with only /a present, /a is watched; once /a/b appears, changed()
            // comes back here and /a/b is watched.
            watchFolder(parent, false, true);
            return;
        }
        if (parent == "/" || parent == ".") {
            return;
        }
    }
}

void ChangeWatch::watchTree(const std::string& root, std::string_view extension) {
    root_ = withoutTrailingSlashes(root);
    extension_ = std::string(extension);
    watchRootOrParent();
}

void ChangeWatch::watchFile(const std::string& path) {
    const std::string folder = parentOf(path);
    files_.emplace_back(folder, path.substr(path.find_last_of('/') + 1));
    watchFolder(folder, false, false);
}

bool ChangeWatch::changed() {
    if (fd_ < 0) {
        return false;
    }
    bool changed = false;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = read(fd_, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return changed;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            // event.len counts the null bytes that pad the name, so strlen finds its real end,
            // while the step to the next event uses the full length.
            const std::string_view name(
                buffer.data() + at + sizeof event,
                event.len > 0 ? std::strlen(buffer.data() + at + sizeof event) : 0);
            at += static_cast<ssize_t>(sizeof event + event.len);
            // Tested before the lookup, because an overflow event carries descriptor −1 and would
            // be skipped there.
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost, folders made meanwhile among them.
                changed = true;
                watchRootOrParent();
                continue;
            }
            const auto found = watches_.find(event.wd);
            if (found == watches_.end()) {
                continue;
            }
            // The kernel has dropped this watch, as it does when the folder is deleted, so the
            // entry must go too.
            if (event.mask & IN_IGNORED) {
                const bool wasRoot = found->second.path == root_;
                watches_.erase(found);
                if (wasRoot) {
                    changed = true;
                    watchRootOrParent();
                }
                continue;
            }
            const Watched watched = found->second;
            for (const auto& [folder, file] : files_) {
                if (folder == watched.path && name == file) {
                    changed = true;
                }
            }
            if (watched.pending) {
                // Perhaps a folder on the way to the root: look again.
                watchRootOrParent();
                // A folder that appears on the way is no change yet; only the root itself is.
                changed = changed || isFolder(root_);
                continue;
            }
            if (!watched.tree || name.empty() || name.front() == '.') {
                // An event without a name is about the watched folder itself, and only its loss
                // counts.
                if (watched.tree && name.empty() &&
                    (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
                    changed = true;
                }
                continue;
            }
            if (event.mask & IN_ISDIR) {
                if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                    const std::string folder = watched.path + "/" + std::string(name);
                    watchFolder(folder, true, false);
                    watchFoldersBelow(folder);
                }
                // A folder that arrives or goes may carry matching files with it, so it counts
                // without a look inside.
                changed = changed ||
                          (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) != 0;
            } else if (pathExtension(name) == extension_) {
                changed = true;
            }
        }
    }
}

} // namespace tidepool
