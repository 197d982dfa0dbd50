// The folder walk on getdents64, each entry looked up relative to its folder's descriptor.
#include "system/directory_walk.h"

#include "system/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tidepool {

namespace {

// Folders deeper than this below a folder opened by its path are opened by their path in turn,
// so that a walk holds at most this many descriptors however deep the tree is.
constexpr int HELD_FOLDERS = 32;
// One getdents64 call lists a folder of about 300 entries with names of a transcript's length.
constexpr size_t LISTING_BYTES = 32 * 1024;
// The walk's threads at most, and the least number of the root's subfolders that takes another.
constexpr size_t WALK_THREADS = 4;
constexpr size_t FOLDERS_PER_THREAD = 4;

// An open folder, closed when it goes out of scope however the walk ends.
struct HeldFolder {
    int fd;
    explicit HeldFolder(int openFd) : fd(openFd) {}
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { close(fd); }
};

// One thread's walk.
struct Walk {
    std::string_view extension;
    std::vector<FoundFile>& found;
    // Folders past HELD_FOLDERS, by their paths, walked once the walk that found them ends.
    std::vector<std::string> deeper;
    std::vector<char> listing = std::vector<char>(LISTING_BYTES);
};

// Whether a directory entry of this type can only be a folder to enter.
bool isFolderEntry(int dirFd, const char* name, unsigned char type) {
    if (type == DT_DIR) {
        return true;
    }
    if (type != DT_UNKNOWN) {
        return false;
    }
    struct stat status {};
    return fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

// Whether an entry that is no folder may be a regular file of the extension: a link or an
// entry of unknown type may turn out to be one, other kinds never.
bool mayBeListed(std::string_view name, unsigned char type, std::string_view extension) {
    return (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) &&
           pathExtension(name) == extension;
}

// Adds the files in the folder open as `dirFd` at `path` to the walk, and gives the names of its
// subfolders, each ending in a NUL. They are taken before any is entered, so that one listing
// buffer serves the whole walk.
std::string listFolder(int dirFd, const std::string& path, Walk& walk) {
    std::string subfolders;
    for (;;) {
        const long bytes = getdents64(dirFd, walk.listing.data(), walk.listing.size());
        if (bytes <= 0) {
            return subfolders;
        }
        for (long at = 0; at < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(walk.listing.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.empty() || name.front() == '.') {
                continue;
            }
            if (isFolderEntry(dirFd, entry->d_name, entry->d_type)) {
                subfolders.append(name);
                subfolders.push_back('\0');
                continue;
            }
            if (!mayBeListed(name, entry->d_type, walk.extension)) {
                continue;
            }
            FoundFile file{std::string(), std::nullopt, 0, {}};
            struct stat status {};
            if (fstatat(dirFd, entry->d_name, &status, 0) == 0) {
                if (!S_ISREG(status.st_mode)) {
                    continue;
                }
                file.stamp = fileStampOf(status);
                file.modified = file.stamp.modified;
                file.size = file.stamp.size;
            }
            file.path.reserve(path.size() + 1 + name.size());
            file.path.append(path).push_back('/');
            file.path.append(name);
            walk.found.push_back(std::move(file));
        }
    }
}

void walkFolder(int dirFd, std::string& path, int depth, Walk& walk);

// Walks the subfolder `name` of the folder open as `dirFd` at `path`, at `depth` below the
// folder the walk opened by its path.
void enterFolder(int dirFd, std::string& path, std::string_view name, int depth, Walk& walk) {
    const size_t pathLength = path.size();
    path.push_back('/');
    path.append(name);
    if (depth < HELD_FOLDERS) {
        const int childFd = openat(dirFd, path.c_str() + pathLength + 1,
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0) {
            walkFolder(childFd, path, depth, walk);
        }
    } else {
        walk.deeper.push_back(path);
    }
    path.resize(pathLength);
}

// Lists the folder open as `dirFd` at `path` and everything below it, then closes `dirFd`.
void walkFolder(int dirFd, std::string& path, int depth, Walk& walk) {
    const HeldFolder held(dirFd);
    const std::string subfolders = listFolder(dirFd, path, walk);
    for (size_t at = 0; at < subfolders.size();) {
        const std::string_view name(subfolders.c_str() + at);
        at += name.size() + 1;
        enterFolder(dirFd, path, name, depth + 1, walk);
    }
}

// Walks the folders the walk could not hold open, each opened by its path.
void walkDeeper(Walk& walk) {
    while (!walk.deeper.empty()) {
        std::string folder = std::move(walk.deeper.back());
        walk.deeper.pop_back();
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            walkFolder(fd, folder, 0, walk);
        }
    }
}

// Walks the subfolders of the root open as `rootFd` at `root`, shared out among threads: the
// walk's time is the kernel's, a lookup and a status per entry, which spreads over processors.
void walkSubfolders(int rootFd, const std::string& root, const std::string& subfolders,
                    Walk& walk) {
    std::vector<std::string_view> names;
    for (size_t at = 0; at < subfolders.size();) {
        names.emplace_back(subfolders.c_str() + at);
        at += names.back().size() + 1;
    }
    const size_t threads =
        std::min({usableCores(), WALK_THREADS, names.size() / FOLDERS_PER_THREAD});
    std::vector<std::vector<FoundFile>> found(std::max<size_t>(threads, 1));
    std::atomic<size_t> next{0};
    std::atomic<bool> outOfMemory{false};
    const auto work = [&](size_t worker) {
        try {
            Walk own{walk.extension, worker == 0 ? walk.found : found[worker], {}};
            std::string path = root;
            for (size_t i = next++; i < names.size(); i = next++) {
                enterFolder(rootFd, path, names[i], 1, own);
            }
            walkDeeper(own);
        } catch (const std::bad_alloc&) {
            // The other threads still end their folders; the caller hears of it once they have.
            outOfMemory = true;
        }
    };
    std::vector<std::thread> workers;
    try {
        for (size_t worker = 1; worker < threads; ++worker) {
            workers.emplace_back(work, worker);
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones started and this one share the folders.
    }
    work(0);
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (outOfMemory) {
        throw std::bad_alloc();
    }
    for (size_t worker = 1; worker < found.size(); ++worker) {
        walk.found.insert(walk.found.end(), std::make_move_iterator(found[worker].begin()),
                          std::make_move_iterator(found[worker].end()));
    }
}

} // namespace

std::string_view pathExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::vector<FoundFile> findFilesWithExtension(const std::string& root, std::string_view extension) {
    std::vector<FoundFile> found;
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return found;
    }
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const HeldFolder held(rootFd);
    Walk walk{extension, found, {}};
    walkSubfolders(rootFd, path, listFolder(rootFd, path, walk), walk);
    return found;
}

} // namespace tidepool
