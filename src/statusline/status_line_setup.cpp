// The settings file on disk: read through links, backed up, and replaced in one step.
#include "statusline/status_line_setup.h"

#include "statusline/status_line_settings.h"
#include "system/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidepool {

namespace {

// Carries out an install or uninstall as a cycle of read, edit, compare and replace.
// setUpStatusLine loads the file into a SettingsFile, has the new text computed from it, keeps a
// backup when an old file exists, and passes isAsRead to replaceFileAtomicallyIf as the last check
// before the rename. The snapshot ties the steps together: its path, mode and text decide where
// the write goes, with which permissions, and whether someone else wrote meanwhile. If so, the
// backup is deleted and the cycle starts over from a fresh read.
constexpr mode_t NEW_FILE_MODE = 0600;
// Edits redone when another writer came between the read and the replacement.
constexpr int EDIT_ATTEMPTS = 5;

// The snapshot of one read. It must stay as readSettings filled it, since isAsRead compares the
// disk with it later.
struct SettingsFile {
    // The file itself, after symbolic links.
    std::string path;
    // While false, `path` names the file to be created, `text` is empty and `mode` keeps its
    // default.
    bool exists = false;
    std::string text;
    mode_t mode = NEW_FILE_MODE;
};

// "/a/b.json" gives "/a"; a bare "b.json" lies in the current folder and gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Appends until read returns 0, so short reads do no harm. After a failure `text` may hold a part
// of the file.
bool readAll(int fd, std::string& text) {
    char piece[65536];
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(piece, static_cast<size_t>(got));
    }
}

// Whether the file holds just what was read, or is still missing: another program (Claude Code,
// an editor) may have written it since, and replacing it then would lose that write.
bool isAsRead(const SettingsFile& file) {
    // O_NONBLOCK keeps the open from hanging if a FIFO stands at the path by now; fstat below then
    // turns down whatever is not a regular file.
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT confirms that a missing file is still missing. With another error, such as
        // EACCES, nothing is known, so it counts as changed.
        return !file.exists && errno == ENOENT;
    }
    std::string now;
    struct stat status {};
    const bool read = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readAll(fd, now);
    close(fd);
    // Content is compared, not times, so a rewrite with the same bytes counts as unchanged. A file
    // that has appeared since gives false even when it is empty, because `exists` is false.
    return file.exists && read && now == file.text;
}

// Reads the file, following links; false with `problem` set when it is there but unusable.
bool readSettings(const std::string& path, SettingsFile& file, std::string& problem) {
    char resolved[PATH_MAX];
    // The link has to be resolved before anything is written: a rename onto the link would replace
    // the link itself and leave the file behind it untouched.
    if (realpath(path.c_str(), resolved) == nullptr) {
        if (errno != ENOENT) {
            problem = std::strerror(errno);
            return false;
        }
        // A link to a file not made yet is made where the link points.
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        // readlink fails when `path` is not a link, which here means that nothing is there yet, so
        // the file is created at `path` itself.
        if (length <= 0) {
            file.path = path;
        } else if (target[0] == '/') {
            file.path.assign(target, static_cast<size_t>(length));
        } else {
            // A relative target counts from the link's folder, not from the working directory:
            // "/h/c/s.json" pointing to "../d/s.json" gives "/h/c/../d/s.json".
            file.path = folderOf(path) + "/" + std::string(target, static_cast<size_t>(length));
        }
        // A missing file is a success with `exists` still false; the caller decides what that
        // means for its action.
        return true;
    }
    file.path = resolved;
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    const bool ok = readAll(fd, file.text);
    close(fd);
    if (!ok) {
        problem = std::strerror(errno);
        return false;
    }
    file.exists = true;
    // Drops the file type and keeps the permission bits: 0100644 becomes 0644.
    file.mode = status.st_mode & 07777;
    return true;
}

// The cast brings `now` to the system clock's own duration, which to_time_t requires. With a
// four-digit year the stamp is 15 characters long, well within the buffer.
std::string backupStamp(Instant now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(now));
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// A copy of the old file under a name not yet taken, created exclusively with its mode.
std::string keepBackup(const SettingsFile& file, Instant now, std::string& problem) {
    const std::string base = file.path + ".bak-" + backupStamp(now);
    // Tries the plain name first, then "-1" up to "-999". O_EXCL makes the test and the creation
    // one step, so two runs in the same second cannot take the same name.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file.mode);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            problem = std::string("cannot keep a backup: ") + std::strerror(errno);
            return {};
        }
        std::string_view left = file.text;
        // The umask may have cleared bits of the mode given to open: 0664 under umask 022 creates
        // 0644, and this sets 0664 again.
        bool ok = fchmod(fd, file.mode) == 0;
        while (ok && !left.empty()) {
            const ssize_t written = write(fd, left.data(), left.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // write may take only a part; the rest goes in the next round. Zero bytes count as a
            // failure, so the loop cannot spin.
            ok = written > 0;
            if (ok) {
                left.remove_prefix(static_cast<size_t>(written));
            }
        }
        // The calls stand before `&& ok` so that they run after an earlier failure too; otherwise
        // the descriptor would stay open. The flush puts the copy on the disk before the original
        // is replaced.
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
        if (!ok) {
            problem = std::string("cannot keep a backup: ") + std::strerror(errno);
            // A partial copy must not stay behind looking like a usable backup.
            unlink(name.c_str());
            return {};
        }
        return name;
    }
    problem = "cannot keep a backup: every name is taken";
    return {};
}

// `found` is the command as it stood before the edit, which is why some cases parse it again to
// learn what it wrapped.
void report(std::FILE* out, SettingsOutcome outcome, const std::string& path,
            const std::string& program, const std::string& found) {
    const char* prefix = "tidepool-statusline: ";
    switch (outcome) {
    case SettingsOutcome::added:
        std::fprintf(out, "%s%s: the status line now runs %s (nothing once it is gone)\n", prefix,
                     path.c_str(), program.c_str());
        break;
    case SettingsOutcome::wrapped:
        std::fprintf(out,
                     "%s%s: the status line now runs %s, which stores the usage figures and "
                     "then prints what your own command prints (your command alone once %s is "
                     "gone): %s\n",
                     prefix, path.c_str(), program.c_str(), program.c_str(), found.c_str());
        break;
    case SettingsOutcome::guarded:
        // Dereferencing the parse result relies on this outcome being given only for a command of
        // ours.
        std::fprintf(out,
                     "%s%s: the status line runs %s as before, and now %s once that program is "
                     "gone\n",
                     prefix, path.c_str(), program.c_str(),
                     parseOwnCommand(found)->wrapped ? "your own command alone" : "nothing");
        break;
    case SettingsOutcome::alreadyOurs:
        std::fprintf(out,
                     "%s%s: the status line already runs tidepool-statusline (%s); "
                     "nothing changed\n",
                     prefix, path.c_str(), found.c_str());
        break;
    case SettingsOutcome::restored:
        // This needs `wrapped` to be set as well: a command of ours that wrapped nothing has to
        // come as `removed` or `removedKeepingOthers` instead.
        std::fprintf(out, "%s%s: the status line runs your own command again: %s\n", prefix,
                     path.c_str(), parseOwnCommand(found)->wrapped->c_str());
        break;
    case SettingsOutcome::removed:
        std::fprintf(out, "%s%s: removed the status line that ran %s\n", prefix, path.c_str(),
                     found.c_str());
        break;
    case SettingsOutcome::removedKeepingOthers:
        std::fprintf(out,
                     "%s%s: removed the status line that ran %s; the members you added to "
                     "\"statusLine\" are kept\n",
                     prefix, path.c_str(), found.c_str());
        break;
    case SettingsOutcome::notOurs:
        std::fprintf(out,
                     "%s%s: the status line does not run tidepool-statusline (%s); "
                     "nothing changed\n",
                     prefix, path.c_str(), found.empty() ? "no command" : found.c_str());
        break;
    case SettingsOutcome::noStatusLine:
        std::fprintf(out, "%s%s: there is no status line; nothing changed\n", prefix, path.c_str());
        break;
    // Prints nothing, since setUpStatusLine sends a refusal to refuse before it gets here.
    case SettingsOutcome::refused:
        break;
    }
}

// Returns the exit status 1, so that callers can report and leave in one statement.
int refuse(std::FILE* err, const std::string& path, const std::string& problem) {
    std::fprintf(err, "tidepool-statusline: %s: %s; nothing changed\n", path.c_str(),
                 problem.c_str());
    return 1;
}

} // namespace

int setUpStatusLine(SetupAction action, const std::string& settingsPath, const std::string& program,
                    Instant now, std::FILE* out, std::FILE* err,
                    const std::function<void()>& beforeReplacement) {
    for (int attempt = 0; attempt < EDIT_ATTEMPTS; ++attempt) {
        SettingsFile file;
        std::string problem;
        if (!readSettings(settingsPath, file, problem)) {
            return refuse(err, settingsPath, problem);
        }
        // Uninstalling must end here: further down, a missing file is treated as an empty object
        // to be edited and created.
        if (!file.exists && action == SetupAction::uninstall) {
            report(out, SettingsOutcome::noStatusLine, settingsPath, program, {});
            return 0;
        }
        // A new file starts as an empty object, laid out as Claude Code writes its settings.
        const std::string before = file.exists ? file.text : "{\n}\n";
        SettingsEdit edit =
            action == SetupAction::install ? installInto(before, program) : uninstallFrom(before);
        if (edit.outcome == SettingsOutcome::refused) {
            return refuse(err, file.path, edit.problem);
        }
        // Leaves before the backup, so running the same action twice does not pile up copies.
        if (edit.text == file.text && file.exists) {
            report(out, edit.outcome, file.path, program, edit.foundCommand);
            return 0;
        }
        // Waits until the edit is accepted, so that a refusal leaves no new folder behind. Only
        // the last folder is made; its parent must exist.
        if (!file.exists && !ensurePrivateDirectory(folderOf(file.path))) {
            return refuse(err, file.path,
                          std::string("cannot create its folder: ") + std::strerror(errno));
        }
        std::string backup;
        if (file.exists) {
            backup = keepBackup(file, now, problem);
            if (backup.empty()) {
                return refuse(err, file.path, problem);
            }
        }
        // The check runs after the new content has been written to the temporary file, so the slow
        // part lies before the comparison. The hook comes first, so that isAsRead sees what it
        // wrote.
        const Replacement replaced = replaceFileAtomicallyIf(file.path, edit.text, file.mode, [&] {
            if (beforeReplacement) {
                beforeReplacement();
            }
            return isAsRead(file);
        });
        if (replaced == Replacement::done) {
            report(out, edit.outcome, file.path, program, edit.foundCommand);
            if (!backup.empty()) {
                std::fprintf(out, "tidepool-statusline: the old file is kept as %s\n",
                             backup.c_str());
            }
            return 0;
        }
        // Saved now because the unlink below may overwrite errno.
        const int error = errno;
        // The backup is of a text that is not replaced: the next attempt keeps its own.
        if (!backup.empty()) {
            unlink(backup.c_str());
        }
        // A declined replacement passes this test and goes on to the next attempt.
        if (replaced == Replacement::failed) {
            return refuse(err, file.path, std::string("cannot write: ") + std::strerror(error));
        }
    }
    return refuse(err, settingsPath,
                  "another program kept changing it while it was being edited; run this again "
                  "when it is done");
}

std::string runningProgram() {
    char path[PATH_MAX];
    // readlink does not terminate what it writes, so the string is built from `length`.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') {
        return {};
    }
    return std::string(path, static_cast<size_t>(length));
}

} // namespace tidepool
