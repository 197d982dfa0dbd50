// Finds the home directory and the XDG base folders below it.
#include "system/home_directory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tidepool {

// Finds the user's home directory and derives the cache and configuration folders from it. The
// functions ending in For work on the values passed in, while userCacheFolder() and
// userConfigFolder() fetch those values from the environment and homeDirectory().
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns its error instead of setting errno; ERANGE means the buffer is too small
    // for the entry's strings, so it is doubled and the call repeated.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // `found` stays null when the user has no entry. pw_dir points into `buffer`, so the return
    // copies it into a string first.
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

namespace {

// The XDG base-directory rule: a variable that is not an absolute path is ignored.
std::string baseFolderFor(const char* variable, std::string_view home, std::string_view inHome) {
    if (variable != nullptr && variable[0] == '/') {
        return variable;
    }
    return home.empty() ? std::string() : std::string(home) + std::string(inHome);
}

} // namespace

std::string userCacheFolderFor(const char* xdgCacheHome, std::string_view home) {
    return baseFolderFor(xdgCacheHome, home, "/.cache");
}

std::string userCacheFolder() {
    return userCacheFolderFor(std::getenv("XDG_CACHE_HOME"), homeDirectory());
}

std::string userConfigFolderFor(const char* xdgConfigHome, std::string_view home) {
    return baseFolderFor(xdgConfigHome, home, "/.config");
}

std::string userConfigFolder() {
    return userConfigFolderFor(std::getenv("XDG_CONFIG_HOME"), homeDirectory());
}

} // namespace tidepool
