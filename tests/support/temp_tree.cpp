// The temporary folder: made under the system's temp folder, removed at the end.
#include "support/temp_tree.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace tidepool::test {

namespace fs = std::filesystem;

// Makes a uniquely named folder under the system's temp folder and keeps its path in root_, which
// the other methods join their relative paths to. Files and folders are made below it with their
// missing parents, and the full path is handed back for use in a test. The destructor first gives
// back permissions that would stop the removal, then deletes the tree. An absolute path passed as
// `relative` would replace root_ in the join, so callers must pass relative ones.
TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "tidepool-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
}

TempTree::~TempTree() {
    std::error_code error;
    // Tests take permissions away; give them back so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // is_directory() follows links, so the second test keeps a link's target, perhaps outside
        // the tree, from being changed. The walk enters a folder only at the next increment, after
        // its rights are back.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    chmod(root_.c_str(), 0700);
    for (int pass = 0; pass < 3; ++pass) {
        fs::remove_all(root_, error);
        if (!error) {
            break;
        }
        for (auto it = fs::recursive_directory_iterator(root_, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            chmod(it->path().c_str(), 0700);
        }
    }
}

std::string TempTree::path(std::string_view relative) const {
    return (fs::path(root_) / relative).string();
}

std::string TempTree::write(std::string_view relative, std::string_view content) const {
    const fs::path file = fs::path(root_) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Also catches a failed open, which leaves the stream in a failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}

std::string TempTree::makeFolder(std::string_view relative) const {
    const fs::path folder = fs::path(root_) / relative;
    fs::create_directories(folder);
    return folder.string();
}

void TempTree::setModified(std::string_view relative, Instant when) const {
    const auto micros = when.time_since_epoch().count();
    timespec times[2];
    // Division rounds toward zero, but tv_nsec must not be negative, so times before the epoch
    // round down: -1 microsecond becomes second -1 plus 999999000 nanoseconds.
    times[0].tv_sec = times[1].tv_sec =
        static_cast<time_t>(micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0));
    times[0].tv_nsec = times[1].tv_nsec =
        static_cast<long>(((micros % 1000000) + 1000000) % 1000000) * 1000;
    if (utimensat(AT_FDCWD, path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed");
    }
}

} // namespace tidepool::test
