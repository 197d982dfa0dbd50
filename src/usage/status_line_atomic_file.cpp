#include "usage/status_line_atomic_file.h"

#include "system/uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Names are 122 random bits, so a name already taken means one was planted there; a few
// retries get past a stray leftover without looping forever.
constexpr int temporaryAttempts = 8;

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A hidden name in the folder of `path`: "<folder>/.<name>.<uuid>.tmp".
std::string randomTemporaryPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + randomUuid().toString() + ".tmp";
}

bool fillAndClose(int fd, std::string_view content) {
    // Exactly 0600 whatever the umask, so that the owner can always read it back.
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}

} // namespace

bool ensurePrivateDirectory(const std::string& path) {
    return mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

bool replaceFileAtomically(const std::string& path, std::string_view content,
                           const std::function<std::string()>& temporaryPath) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        const std::string temporary = temporaryPath();
        const int fd =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return false;
        }
        if (fillAndClose(fd, content) && rename(temporary.c_str(), path.c_str()) == 0) {
            return true;
        }
        unlink(temporary.c_str());
        return false;
    }
    return false;
}

bool replaceFileAtomically(const std::string& path, std::string_view content) {
    return replaceFileAtomically(path, content, [&path] { return randomTemporaryPath(path); });
}

} // namespace tidepool
