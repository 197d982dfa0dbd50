// The current user's home directory, and its cache and configuration folders.
#pragma once

#include <string>
#include <string_view>

namespace tidepool {

// $HOME when it is set and absolute, otherwise the password database entry of the real user.
// Empty when neither gives an absolute path.
std::string homeDirectory();

// The user's cache folder as the XDG base directories define it: `xdgCacheHome`
// ($XDG_CACHE_HOME, null when unset) when it is an absolute path, otherwise `home`/.cache; empty
// when `home` is empty too.
std::string userCacheFolderFor(const char* xdgCacheHome, std::string_view home);

// The same from the environment and homeDirectory().
std::string userCacheFolder();

// The user's configuration folder by the same rule: `xdgConfigHome` ($XDG_CONFIG_HOME) when it
// is an absolute path, otherwise `home`/.config; empty when `home` is empty too.
std::string userConfigFolderFor(const char* xdgConfigHome, std::string_view home);

std::string userConfigFolder();

} // namespace tidepool
