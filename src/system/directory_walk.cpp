// The folder walk on readdir, skipping names that start with a dot.
#include "system/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Whether a directory entry of this type can only be a folder to enter.
bool isFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat status {};
    return fstatat(dirFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

void scanFolder(int dirFd, const std::string& folderPath, std::string_view extension,
                std::vector<std::string>& pending, std::vector<FoundFile>& found) {
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::string path = folderPath;
        path.push_back('/');
        path.append(name);
        if (isFolderEntry(dirfd(dir), *entry)) {
            pending.push_back(std::move(path));
            continue;
        }
        if (pathExtension(name) != extension) {
            continue;
        }
        FoundFile file{std::move(path), std::nullopt, 0, {}};
        struct stat status {};
        if (fstatat(dirfd(dir), entry->d_name, &status, 0) == 0) {
            if (!S_ISREG(status.st_mode)) {
                continue;
            }
            file.stamp = fileStampOf(status);
            file.modified = file.stamp.modified;
            file.size = file.stamp.size;
        }
        found.push_back(std::move(file));
    }
    closedir(dir);
}

} // namespace

std::string_view pathExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

std::vector<FoundFile> findFilesWithExtension(const std::string& root, std::string_view extension) {
    std::vector<FoundFile> found;
    std::vector<std::string> pending;
    const int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        return found;
    }
    std::string rootPath = root;
    while (rootPath.size() > 1 && rootPath.back() == '/') {
        rootPath.pop_back();
    }
    scanFolder(rootFd, rootPath, extension, pending, found);
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            scanFolder(fd, folder, extension, pending, found);
        }
    }
    return found;
}

} // namespace tidepool
