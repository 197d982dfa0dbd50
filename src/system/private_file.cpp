// The owner and mode checks of a private file, and its bounded read.
#include "system/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Reads a file only after two checks: its folder's status by path, then the file's own status
// through the open descriptor, so the status checked and the bytes read belong to the same file. A
// path without a slash is checked against ".", and one directly under the root against "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool isPrivateFileOf(uid_t owner, mode_t mode, uid_t user) {
    return S_ISREG(mode) && owner == user && (mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool isPrivateFolderOf(uid_t owner, mode_t mode, uid_t user) {
    return S_ISDIR(mode) && owner == user && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool readPrivateFile(const std::string& path, ByteBuffer& buffer, size_t maxBytes) {
    const uid_t user = geteuid();
    struct stat folder {};
    if (stat(folderOf(path).c_str(), &folder) != 0 ||
        !isPrivateFolderOf(folder.st_uid, folder.st_mode, user)) {
        return false;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so that fstat gets to reject
    // it. O_NOFOLLOW concerns the last component alone.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && isPrivateFileOf(status.st_uid, status.st_mode, user) &&
              status.st_size >= 0 && static_cast<uint64_t>(status.st_size) <= maxBytes;
    if (ok) {
        const auto size = static_cast<size_t>(status.st_size);
        buffer.reserve(size + 1, 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = read(fd, buffer.data() + done, size - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the file ended before the size fstat gave; done then stays below size and
            // the result is false.
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        // A file that changed size while it was read is not the one whose status was checked.
        char more = 0;
        ok = done == size && read(fd, &more, 1) == 0;
        // Set on failure too: after false the buffer may hold part of the file.
        buffer.setSize(done);
    }
    close(fd);
    return ok;
}

} // namespace tidepool
