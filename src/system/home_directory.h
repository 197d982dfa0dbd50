// The current user's home directory.
#pragma once

#include <string>

namespace tidepool {

// $HOME when it is set and absolute, otherwise the password database entry of the real user.
// Empty when neither gives an absolute path.
std::string homeDirectory();

} // namespace tidepool
