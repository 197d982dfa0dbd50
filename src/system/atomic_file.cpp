// Temporary file, flush, rename; and the removal of what killed writers left.
#include "system/atomic_file.h"

#include "system/uuid.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Names are 122 random bits, so a name already taken means one was planted there; a few
// retries get past a stray leftover without looping forever.
constexpr int TEMPORARY_ATTEMPTS = 8;

// Each round drops what write accepted from the front of the view, so partial writes continue
// where they stopped.
bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too; retrying it could loop without progress.
        if (written <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A hidden name in the folder of `path`: "<folder>/.<name>.<uuid>.tmp".
std::string randomTemporaryPath(const std::string& path) {
    // The folder keeps its slash, so "/a/b.json" gives "/a/.b.json.<uuid>.tmp". Sharing the
    // target's folder matters because rename cannot cross file systems.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + randomUuid().toString() + ".tmp";
}

enum class Flush { toDisk, no };

bool fillAndClose(int fd, std::string_view content, mode_t mode, Flush flush) {
    // Exactly `mode` whatever the umask, so that the owner can always read it back.
    bool ok =
        fchmod(fd, mode) == 0 && writeAll(fd, content) && (flush == Flush::no || fsync(fd) == 0);
    // close stands first so that it runs after a failure too. Its own result counts, as some file
    // systems report a write error only here.
    ok = close(fd) == 0 && ok;
    return ok;
}

// The temporary file written and, unless `stillWanted` says otherwise, renamed over `path`.
Replacement replace(const std::string& path, std::string_view content, mode_t mode,
                    const std::function<std::string()>& temporaryPath,
                    const std::function<bool()>& stillWanted, Flush flush = Flush::toDisk) {
    // Only a name already taken leads to another round; any other outcome returns at once.
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        const std::string temporary = temporaryPath();
        // The file starts out readable by its owner alone; fillAndClose sets the final mode before
        // it writes the content.
        const int fd =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return Replacement::failed;
        }
        if (!fillAndClose(fd, content, mode, flush)) {
            unlink(temporary.c_str());
            return Replacement::failed;
        }
        // An empty function means that the replacement is unconditional. When asked, it finds the
        // content complete, so only the rename follows a yes.
        if (stillWanted && !stillWanted()) {
            unlink(temporary.c_str());
            return Replacement::declined;
        }
        if (rename(temporary.c_str(), path.c_str()) == 0) {
            return Replacement::done;
        }
        unlink(temporary.c_str());
        return Replacement::failed;
    }
    return Replacement::failed;
}

} // namespace

bool ensurePrivateDirectory(const std::string& path) {
    // An existing folder keeps its mode. EEXIST also comes when something other than a folder
    // stands there; creating a file inside it fails later.
    return mkdir(path.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

bool replaceFileAtomically(const std::string& path, std::string_view content, mode_t mode,
                           const std::function<std::string()>& temporaryPath) {
    // With no `stillWanted` to ask, `declined` cannot occur, so a bool tells everything.
    return replace(path, content, mode, temporaryPath, {}) == Replacement::done;
}

Replacement replaceFileAtomicallyIf(const std::string& path, std::string_view content, mode_t mode,
                                    const std::function<bool()>& stillWanted) {
    return replace(
        path, content, mode, [&path] { return randomTemporaryPath(path); }, stillWanted);
}

bool replaceFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    return replaceFileAtomically(path, content, mode,
                                 [&path] { return randomTemporaryPath(path); });
}

bool replaceCacheFileAtomically(const std::string& path, std::string_view content) {
    return replace(
               path, content, 0600, [&path] { return randomTemporaryPath(path); }, {}, Flush::no) ==
           Replacement::done;
}

bool isTemporaryNameFor(std::string_view name, std::string_view target) {
    const std::string_view suffix = ".tmp";
    constexpr size_t uuidLength = 36;
    // The length is tested first, which keeps the index and the substr calls below in range. For
    // the target "a.json" it must be 1 + 6 + 1 + 36 + 4 = 48.
    if (name.size() != 1 + target.size() + 1 + uuidLength + suffix.size() ||
        name.substr(0, 1) != "." || name.substr(1, target.size()) != target ||
        name[1 + target.size()] != '.' || !name.ends_with(suffix)) {
        return false;
    }
    // Uuid::toString's form: lower-case hexadecimal, 8-4-4-4-12.
    const std::string_view uuid = name.substr(target.size() + 2, uuidLength);
    for (size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // At the four dash positions only a dash passes, elsewhere only a digit or a to f; an
        // upper-case letter makes the name foreign.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void removeStaleTemporaries(const std::string& path, Instant now, double olderThanSeconds) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    // The cleanup is best effort: a folder that cannot be opened is left alone without a report.
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    // Entries are examined and removed relative to the open folder, so both steps stay in the
    // folder being listed even if its path is renamed meanwhile.
    const int folderFd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (!isTemporaryNameFor(entry->d_name, target)) {
            continue;
        }
        struct stat status {};
        if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        // Seconds and nanoseconds are added first and then cut to microseconds, so the fraction of
        // a second still counts towards the age.
        const Instant modified{std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec))};
        if (secondsBetween(now, modified) > olderThanSeconds) {
            // The result is ignored, as another process may have removed the file already.
            unlinkat(folderFd, entry->d_name, 0);
        }
    }
    closedir(listing);
}

} // namespace tidepool
