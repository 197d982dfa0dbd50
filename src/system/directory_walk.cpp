// The folder walk on getdents64, each entry looked up relative to its folder's descriptor.
#include "system/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Folders deeper than this below a folder opened by its path are opened by their path in turn,
// so that a walk holds at most this many descriptors however deep the tree is.
constexpr int HELD_FOLDERS = 32;
// One getdents64 call lists a folder of about 300 entries with names of a transcript's length.
constexpr size_t LISTING_BYTES = 32 * 1024;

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

// Lists the folder open as `dirFd` at `path` and everything below it, then closes `dirFd`.
void walkFolder(int dirFd, std::string& path, int depth, Walk& walk) {
    // The names of the subfolders, each ending in a NUL, taken before any is entered so that
    // one listing buffer serves the whole walk.
    std::string subfolders;
    for (;;) {
        const long bytes = getdents64(dirFd, walk.listing.data(), walk.listing.size());
        if (bytes <= 0) {
            break;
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
    const size_t pathLength = path.size();
    for (size_t at = 0; at < subfolders.size();) {
        const char* name = subfolders.c_str() + at;
        const size_t nameLength = std::char_traits<char>::length(name);
        at += nameLength + 1;
        path.push_back('/');
        path.append(name, nameLength);
        if (depth + 1 < HELD_FOLDERS) {
            const int childFd =
                openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                walkFolder(childFd, path, depth + 1, walk);
            }
        } else {
            walk.deeper.push_back(path);
        }
        path.resize(pathLength);
    }
    close(dirFd);
}

} // namespace

std::string_view pathExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::vector<FoundFile> findFilesWithExtension(const std::string& root, std::string_view extension) {
    std::vector<FoundFile> found;
    Walk walk{extension, found, {}};
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return found;
    }
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    walkFolder(rootFd, path, 0, walk);
    while (!walk.deeper.empty()) {
        std::string folder = std::move(walk.deeper.back());
        walk.deeper.pop_back();
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            walkFolder(fd, folder, 0, walk);
        }
    }
    return found;
}

} // namespace tidepool
